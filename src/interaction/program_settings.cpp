#include "interaction/program_settings.h"

#include "app/numbers.h"
#include "gallery/layout.h"
#include "interaction/design_controls.h"
#include "interaction/gallery_button.h"
#include "interaction/kept_settings.h"
#include "interaction/picture_list.h"
#include "system/file_system.h"
#include "system/threads.h"
#include "toolkit/colouring_kit.h"
#include "toolkit/gadget_toolkit.h"

#include <climits>
#include <optional>
#include <utility>
#include <vector>

namespace interaction {
using platform::GadgetId;

namespace {

namespace gadget = app::gadget;
namespace image = app::image;
using platform::SettingsRead;
using platform::SettingsValues;

// Long enough to gather the keystrokes of a word into one write, short enough that a setting is
// kept before the user turns to something else.
constexpr int kWriteDelayMilliseconds = 500;
constexpr int kMostListedFiles = 100000;

constexpr const char* kRememberKey = "remember";
constexpr const char* kRememberListKey = "rememberList";
constexpr const char* kListFolderKey = "list/folder";
constexpr const char* kListCountKey = "list/files";
constexpr const char* kListFileKey = "list/file";  // followed by 1 .. count

bool IsEnglish(const app::Program& program) { return program.state.language == "english"; }

// --- The picture list.

void AddListKeys(const app::Program& program, SettingsValues& values)
{
    const app::AppState& state = program.state;
    const int rows = program.gadgets.CountRows(gadget::kPictureList);
    if (state.pickMode == 0) {
        if (!state.pickedFolder.empty())
            values[kListFolderKey] = state.pickedFolder;
        return;
    }
    int count = 0;
    for (int row = 0; row < rows && count < kMostListedFiles; ++row) {
        if (std::string path = PathOfRow(program, row); !path.empty())
            values[kListFileKey + std::to_string(++count)] = std::move(path);
    }
    if (count > 0)
        values[kListCountKey] = std::to_string(count);
}

// The folder's pictures as the folder button lists them.
void ListFolder(app::Program& program, const std::string& folder)
{
    app::AppState& state = program.state;
    platform::GadgetToolkit& gadgets = program.gadgets;
    state.pickMode = 0;
    state.pickedFolder = folder.ends_with('/') ? folder : folder + '/';
    gadgets.ClearRows(gadget::kPictureList);
    platform::DirectorySearch search;
    int row = 0;
    for (const char* pattern : {"*.jpg", "*.bmp", "*.png"}) {
        if (!search.Start(state.pickedFolder, pattern))
            continue;
        gadgets.ReserveRows(gadget::kPictureList, row + static_cast<int>(search.MatchCount()));
        while (search.Next() != platform::EntryKind::None) {
            const std::string& name = search.EntryName();
            gadgets.AddRow(gadget::kPictureList, -1, name);
            gadgets.SetCell(gadget::kPictureList, row, 1, SizeKbText(state.pickedFolder + name));
            ++row;
        }
    }
}

// Lists the remembered files that are still there; returns how many were gone.
int ListFiles(app::Program& program, const std::vector<std::string>& files)
{
    app::AppState& state = program.state;
    platform::GadgetToolkit& gadgets = program.gadgets;
    state.pickMode = 1;
    gadgets.ClearRows(gadget::kPictureList);
    std::vector<std::string> kept;
    for (const std::string& file : files) {
        if (platform::FileSize(file) >= 0)
            kept.push_back(file);
    }
    const int gone = static_cast<int>(files.size() - kept.size());
    if (kept.empty())
        return gone;
    state.PickedFiles = std::vector<std::string>(std::max<std::size_t>(kept.size(), 201));
    for (std::size_t row = 0; row < kept.size(); ++row) {
        (*state.PickedFiles)[row] = kept[row];
        gadgets.AddRow(gadget::kPictureList, static_cast<int>(row), kept[row]);
        gadgets.SetCell(gadget::kPictureList, static_cast<int>(row), 1, SizeKbText(kept[row]));
    }
    return gone;
}

// Returns how many remembered pictures were gone (a gone folder counts as one).
int RestoreList(app::Program& program, const SettingsValues& values)
{
    if (const auto folder = values.find(kListFolderKey); folder != values.end()) {
        if (platform::FileSize(folder->second) != -2)
            return 1;
        ListFolder(program, folder->second);
        return 0;
    }
    const auto countEntry = values.find(kListCountKey);
    if (countEntry == values.end())
        return 0;
    const int count = NumberIn(countEntry->second, 1, kMostListedFiles).value_or(0);
    std::vector<std::string> files;
    for (int number = 1; number <= count; ++number) {
        if (const auto file = values.find(kListFileKey + std::to_string(number)); file != values.end())
            files.push_back(file->second);
    }
    return ListFiles(program, files);
}

// --- The status line.

std::string Quoted(const std::string& text, bool english)
{
    const std::string shown = gallery::TextAsUtf8(text);
    return english ? "\u201c" + shown + "\u201d" : "\u201e" + shown + "\u201c";
}

std::string RefusalText(SettingsRead outcome, const std::string& path, bool english)
{
    const std::string file = Quoted(path, english);
    const char* why = "";
    switch (outcome) {
    case SettingsRead::Read:
    case SettingsRead::Absent:
        return {};
    case SettingsRead::NotAFile:
        why = english ? "is no regular file" : "ist keine gew\u00f6hnliche Datei";
        break;
    case SettingsRead::ForeignOwned:
        why = english ? "belongs to another user" : "geh\u00f6rt einem anderen Benutzer";
        break;
    case SettingsRead::Empty:
        why = english ? "is empty" : "ist leer";
        break;
    case SettingsRead::TooLarge:
        why = english ? "is larger than 1 MiB" : "ist gr\u00f6\u00dfer als 1 MiB";
        break;
    case SettingsRead::Unreadable:
        why = english ? "cannot be read" : "l\u00e4sst sich nicht lesen";
        break;
    case SettingsRead::Damaged:
        why = english ? "is damaged" : "ist besch\u00e4digt";
        break;
    }
    return english ? "The settings file " + file + " " + why + " and was ignored; the settings are not remembered."
                   : "Die Einstellungsdatei " + file + " " + why +
                         " und wurde \u00fcbergangen; die Einstellungen werden nicht gemerkt.";
}

void ShowStatus(app::Program& program, const std::string& text)
{
    program.gadgets.SetText(gadget::kProgramSettingsStatus, text);
    program.gadgets.SetTooltip(gadget::kProgramSettingsStatus, text);
}

void ShowKeptIn(app::Program& program)
{
    const bool english = IsEnglish(program);
    const std::string file = Quoted(SettingsFileOf(program), english);
    ShowStatus(program, english ? "The settings are kept in " + file + "."
                                : "Die Einstellungen werden in " + file + " gemerkt.");
}

void ShowWriteFailed(app::Program& program)
{
    const bool english = IsEnglish(program);
    const std::string path = SettingsFileOf(program);
    if (path.empty()) {
        ShowStatus(program, english ? "No home folder is known, so the settings cannot be kept."
                                    : "Kein pers\u00f6nlicher Ordner ist bekannt; die Einstellungen lassen sich "
                                      "nicht merken.");
        return;
    }
    ShowStatus(program, english
                            ? "The settings could not be written to " + Quoted(path, english) + "."
                            : "Die Einstellungen lie\u00dfen sich nicht in " + Quoted(path, english) + " schreiben.");
}

void ShowMark(app::Program& program, GadgetId mark, bool on)
{
    program.gadgets.SetImage(mark, program.images.Handle(on ? image::kMarkChosen : image::kMarkEmpty));
    program.gadgets.ExposeAsOption(mark, on);
}

// Writes the settings when they differ from what was written last; false when writing failed.
bool WriteIfChanged(app::Program& program)
{
    app::AppState& state = program.state;
    if (!state.rememberSettings)
        return true;
    SettingsValues values = CurrentSettings(program);
    if (values == state.settingsWritten)
        return true;
    const std::string path = SettingsFileOf(program);
    if (path.empty() || !platform::WriteSettingsFile(path, values)) {
        state.settingsWriteFailed = true;
        ShowWriteFailed(program);
        return false;
    }
    state.settingsWritten = std::move(values);
    if (std::exchange(state.settingsWriteFailed, false))
        ShowKeptIn(program);
    return true;
}

void ShowSpinValue(app::Program& program, GadgetId spin, int value)
{
    program.gadgets.SetState(spin, value);
    RefreshSpinText(program, spin);
}

}  // namespace

std::string SettingsFileOf(const app::Program& program)
{
    return program.settingsFile.empty() ? platform::UsersSettingsFilePath() : program.settingsFile;
}

platform::SettingsValues CurrentSettings(const app::Program& program)
{
    SettingsValues values;
    values[kRememberKey] = "true";
    values[kRememberListKey] = program.state.rememberList ? "true" : "false";
    for (const KeptSetting& setting : KeptSettings())
        values[setting.key] = setting.read(program);
    if (program.state.rememberList)
        AddListKeys(program, values);
    return values;
}

void RestoreProgramSettings(app::Program& program)
{
    app::AppState& state = program.state;
    state.galleryWorkers = 0;
    state.pictureQuality = gallery::kDefaultPictureQuality;
    state.thumbnailQuality = gallery::kDefaultThumbnailQuality;
    ShowSpinValue(program, gadget::kWorkersSpin, platform::ProcessorCount());
    ShowSpinValue(program, gadget::kPictureQualitySpin, state.pictureQuality);
    ShowSpinValue(program, gadget::kThumbnailQualitySpin, state.thumbnailQuality);
    app::Program* target = &program;
    state.settingsWrite = std::make_unique<platform::SingleShotTimer>([target] { WriteIfChanged(*target); });

    const std::string path = SettingsFileOf(program);
    if (path.empty())
        return;
    platform::SettingsFileContents contents = platform::ReadSettingsFile(path);
    if (contents.outcome == SettingsRead::Read) {
        const auto remember = contents.values.find(kRememberKey);
        if (remember == contents.values.end() || remember->second != "true")
            contents.outcome = SettingsRead::Damaged;
    }
    if (contents.outcome != SettingsRead::Read) {
        ShowStatus(program, RefusalText(contents.outcome, path, IsEnglish(program)));
        return;
    }
    int refused = 0;
    for (const KeptSetting& setting : KeptSettings()) {
        const auto value = contents.values.find(setting.key);
        if (value != contents.values.end() && !setting.show(program, value->second))
            ++refused;
    }
    const auto rememberList = contents.values.find(kRememberListKey);
    state.rememberList = rememberList != contents.values.end() && rememberList->second == "true";
    const int gone = state.rememberList ? RestoreList(program, contents.values) : 0;
    state.rememberSettings = true;
    state.settingsWritten = std::move(contents.values);
    ShowMark(program, gadget::kRememberSettingsMark, true);
    ShowMark(program, gadget::kRememberListMark, state.rememberList);
    NoteGalleryTarget(program);

    const bool english = IsEnglish(program);
    std::string status = english ? "Settings read from " + Quoted(path, english) + "."
                                 : "Einstellungen aus " + Quoted(path, english) + " gelesen.";
    if (gone > 0) {
        status += ' ';
        status += std::to_string(gone);
        status += english ? " of the remembered pictures are gone and were left out."
                          : " der gemerkten Bilder fehlen und wurden ausgelassen.";
    }
    if (refused > 0) {
        status += ' ';
        status += std::to_string(refused);
        status += english ? " values out of range: their defaults stand."
                          : " Werte au\u00dferhalb ihres Bereichs: dort gelten die Vorgaben.";
    }
    ShowStatus(program, status);
}

void NoteSettingsChange(app::Program& program)
{
    if (program.state.rememberSettings && program.state.settingsWrite)
        program.state.settingsWrite->Start(kWriteDelayMilliseconds);
}

void WriteWaitingSettings(app::Program& program)
{
    if (program.state.settingsWrite)
        program.state.settingsWrite->Stop();
    WriteIfChanged(program);
}

void ToggleRememberSettings(app::Program& program)
{
    app::AppState& state = program.state;
    state.rememberSettings = !state.rememberSettings;
    ShowMark(program, gadget::kRememberSettingsMark, state.rememberSettings);
    if (state.settingsWrite)
        state.settingsWrite->Stop();
    if (state.rememberSettings) {
        if (WriteIfChanged(program))
            ShowKeptIn(program);
        return;
    }
    state.settingsWritten.clear();
    const std::string path = SettingsFileOf(program);
    if (path.empty() || platform::RemoveSettingsFile(path)) {
        ShowStatus(program, {});
        return;
    }
    const bool english = IsEnglish(program);
    ShowStatus(program, english
                            ? "The settings file " + Quoted(path, english) + " could not be removed."
                            : "Die Einstellungsdatei " + Quoted(path, english) + " lie\u00df sich nicht entfernen.");
}

void ToggleRememberList(app::Program& program)
{
    program.state.rememberList = !program.state.rememberList;
    ShowMark(program, gadget::kRememberListMark, program.state.rememberList);
}

}  // namespace interaction
