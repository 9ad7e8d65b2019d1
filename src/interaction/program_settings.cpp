#include "interaction/program_settings.h"

#include "app/language_switch.h"
#include "app/numbers.h"
#include "gallery/layout.h"
#include "interaction/design_controls.h"
#include "interaction/gallery_button.h"
#include "interaction/picture_list.h"
#include "system/file_system.h"
#include "system/threads.h"
#include "toolkit/colouring_kit.h"
#include "toolkit/gadget_toolkit.h"

#include <array>
#include <charconv>
#include <climits>
#include <cstdio>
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
constexpr platform::ColourValue kSystemButtonText = -1;
constexpr int kMostListedFiles = 100000;

constexpr const char* kRememberKey = "remember";
constexpr const char* kRememberListKey = "rememberList";
constexpr const char* kListFolderKey = "list/folder";
constexpr const char* kListCountKey = "list/files";
constexpr const char* kListFileKey = "list/file";  // followed by 1 .. count

bool IsEnglish(const app::Program& program) { return program.state.language == "english"; }

std::optional<int> NumberIn(const std::string& text, int least, int most)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < least || value > most)
        return std::nullopt;
    return value;
}

std::string ColourText(platform::ColourValue colour)
{
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "#%02x%02x%02x", platform::RedOf(colour), platform::GreenOf(colour),
                  platform::BlueOf(colour));
    return text.data();
}

std::optional<platform::ColourValue> ColourOf(const std::string& text)
{
    if (text.size() != 7 || text[0] != '#')
        return std::nullopt;
    std::array<int, 3> parts{};
    for (std::size_t part = 0; part < parts.size(); ++part) {
        const char* first = text.data() + 1 + 2 * part;
        const auto [stop, error] = std::from_chars(first, first + 2, parts[part], 16);
        if (error != std::errc() || stop != first + 2)
            return std::nullopt;
    }
    return platform::MakeColour(parts[0], parts[1], parts[2]);
}

// --- The kept settings, in the order they are shown at start-up: the language first, since a
// switch selects the first entry of the placement list again.

std::string ReadLanguage(const app::Program& program) { return program.state.language; }
bool ShowLanguage(app::Program& program, const std::string& value)
{
    if (value == "german")
        return true;
    if (value != "english")
        return false;
    // A switch to a language whose file is missing would end the program; the window stays German.
    if (!program.preferences.Open("english.dat"))
        return false;
    program.preferences.Close();
    app::SwitchToEnglish(program);
    return true;
}

template <GadgetId Field>
std::string ReadText(const app::Program& program)
{
    return program.gadgets.GetText(Field);
}
template <GadgetId Field>
bool ShowText(app::Program& program, const std::string& value)
{
    program.gadgets.SetText(Field, value);
    return true;
}

// The upload's server address without a password: one typed into the address (user:secret@host)
// is no setting, and the file never holds it.
std::string ReadUploadAddress(const app::Program& program)
{
    std::string address = program.gadgets.GetText(gadget::kUploadAddressField);
    const std::size_t scheme = address.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t at = address.find('@', start);
    if (at != std::string::npos) {
        const std::size_t colon = address.find(':', start);
        if (colon != std::string::npos && colon < at)
            address.erase(colon, at - colon);
    }
    return address;
}

// A picture-page option of the tab "Design", "on" or "off"; shown by pressing its mark where the
// window differs.
template <bool app::AppState::*Option>
std::string ReadOption(const app::Program& program)
{
    return program.state.*Option ? "on" : "off";
}
template <bool app::AppState::*Option, void (*Toggle)(app::Program&)>
bool ShowOption(app::Program& program, const std::string& value)
{
    if (value != "on" && value != "off")
        return false;
    if (program.state.*Option != (value == "on"))
        Toggle(program);
    return true;
}

template <GadgetId List>
std::string ReadEntry(const app::Program& program)
{
    return std::to_string(program.gadgets.GetState(List));
}
template <GadgetId List>
bool ShowEntry(app::Program& program, const std::string& value)
{
    const std::optional<int> entry = NumberIn(value, 0, program.gadgets.CountItems(List) - 1);
    if (entry)
        program.gadgets.SetState(List, *entry);
    return entry.has_value();
}

std::string ReadNavigation(const app::Program& program)
{
    return program.gadgets.GetState(gadget::kPlacementList) == 1 ? "bottom" : "top";
}
bool ShowNavigation(app::Program& program, const std::string& value)
{
    if (value != "top" && value != "bottom")
        return false;
    program.gadgets.SetState(gadget::kPlacementList, value == "top" ? 0 : 1);
    return true;
}

std::string ReadCaptions(const app::Program& program)
{
    return program.state.upperOptionSelected == 1 ? "names" : "none";
}
bool ShowCaptions(app::Program& program, const std::string& value)
{
    if (value == "names")
        SelectUpperOption(program);
    else if (value == "none")
        SelectLowerOption(program);
    else
        return false;
    return true;
}

template <GadgetId Spin>
std::string ReadSpin(const app::Program& program)
{
    return std::to_string(program.gadgets.GetState(Spin));
}
template <GadgetId Spin, int Most>
bool ShowSpin(app::Program& program, const std::string& value)
{
    const std::optional<int> number = NumberIn(value, 1, Most);
    if (!number)
        return false;
    program.gadgets.SetState(Spin, *number);
    RefreshSpinText(program, Spin);
    return true;
}

std::string ReadBackground(const app::Program& program) { return ColourText(program.state.backgroundColour); }
bool ShowBackground(app::Program& program, const std::string& value)
{
    const std::optional<platform::ColourValue> colour = ColourOf(value);
    if (!colour)
        return false;
    program.state.backgroundColour = *colour;
    program.colouring.ColourButton(gadget::kFirstSwatch, kSystemButtonText, *colour);
    return true;
}

std::string ReadTextColour(const app::Program& program) { return ColourText(program.state.textColour); }
bool ShowTextColour(app::Program& program, const std::string& value)
{
    const std::optional<platform::ColourValue> colour = ColourOf(value);
    if (!colour)
        return false;
    program.state.textColour = *colour;
    program.colouring.ColourButton(gadget::kSecondSwatch, kSystemButtonText, *colour);
    return true;
}

bool ShowWorkers(app::Program& program, const std::string& value)
{
    const std::optional<int> workers = NumberIn(value, 1, platform::ProcessorCount());
    if (!workers)
        return false;
    program.gadgets.SetState(gadget::kWorkersSpin, *workers);
    TakeWorkers(program);
    return true;
}
bool ShowPictureQuality(app::Program& program, const std::string& value)
{
    const std::optional<int> quality = NumberIn(value, 1, 100);
    if (!quality)
        return false;
    program.gadgets.SetState(gadget::kPictureQualitySpin, *quality);
    TakePictureQuality(program);
    return true;
}
bool ShowThumbnailQuality(app::Program& program, const std::string& value)
{
    const std::optional<int> quality = NumberIn(value, 1, 100);
    if (!quality)
        return false;
    program.gadgets.SetState(gadget::kThumbnailQualitySpin, *quality);
    TakeThumbnailQuality(program);
    return true;
}

struct KeptSetting {
    const char* key;  // "group/name" in the settings file; a name alone is under [General]
    std::string (*read)(const app::Program&);
    // Shows a value read from the file; false when it is refused (out of range, unknown), and then
    // the window keeps its own value.
    bool (*show)(app::Program&, const std::string&);
};

constexpr auto kKeptSettings = std::to_array<KeptSetting>({
    {"language", ReadLanguage, ShowLanguage},
    {"gallery/title", ReadText<gadget::kTitleField>, ShowText<gadget::kTitleField>},
    {"gallery/description", ReadText<gadget::kDescriptionField>, ShowText<gadget::kDescriptionField>},
    {"gallery/pictureSize", ReadEntry<gadget::kPictureSizeList>, ShowEntry<gadget::kPictureSizeList>},
    {"gallery/thumbnailSize", ReadEntry<gadget::kThumbnailSizeList>, ShowEntry<gadget::kThumbnailSizeList>},
    {"gallery/navigation", ReadNavigation, ShowNavigation},
    {"gallery/captions", ReadCaptions, ShowCaptions},
    {"gallery/columns", ReadSpin<gadget::kFirstSpin>, ShowSpin<gadget::kFirstSpin, 8>},
    {"gallery/rows", ReadSpin<gadget::kSecondSpin>, ShowSpin<gadget::kSecondSpin, 8>},
    {"gallery/background", ReadBackground, ShowBackground},
    {"gallery/textColour", ReadTextColour, ShowTextColour},
    {"gallery/target", ReadText<gadget::kTargetFolderField>, ShowText<gadget::kTargetFolderField>},
    {"gallery/workers", ReadSpin<gadget::kWorkersSpin>, ShowWorkers},
    {"gallery/pictureQuality", ReadSpin<gadget::kPictureQualitySpin>, ShowPictureQuality},
    {"gallery/thumbnailQuality", ReadSpin<gadget::kThumbnailQualitySpin>, ShowThumbnailQuality},
    {"gallery/photoDate", ReadOption<&app::AppState::photoDateShown>,
     ShowOption<&app::AppState::photoDateShown, TogglePhotoDate>},
    {"gallery/photoDescription", ReadOption<&app::AppState::photoDescriptionShown>,
     ShowOption<&app::AppState::photoDescriptionShown, TogglePhotoDescription>},
    {"gallery/originalLink", ReadOption<&app::AppState::originalLinked>,
     ShowOption<&app::AppState::originalLinked, ToggleOriginalLink>},
    // The upload's password is never a setting.
    {"upload/address", ReadUploadAddress, ShowText<gadget::kUploadAddressField>},
    {"upload/publicAddress", ReadText<gadget::kUploadPublicField>, ShowText<gadget::kUploadPublicField>},
    {"upload/keyFile", ReadText<gadget::kUploadKeyField>, ShowText<gadget::kUploadKeyField>},
});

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

// A spin of the tab after an event: a step of its arrows is taken; otherwise a number typed into it
// is taken when it is within the spin's range (a quality is far from its default by arrow steps),
// and anything else is set back to the spin's value. `taken` is the value the program uses, which
// shows as `shown` in the spin.
void TakeSpin(app::Program& program, GadgetId spin, int most, int& taken, int shown)
{
    platform::GadgetToolkit& gadgets = program.gadgets;
    const int value = gadgets.GetState(spin);
    if (value == shown) {
        if (const std::optional<int> typed = NumberIn(gadgets.GetText(spin), 1, most); typed && *typed != value) {
            gadgets.SetState(spin, *typed);
            taken = *typed;
            return;
        }
    }
    if (value != shown)
        taken = value;
    RefreshSpinText(program, spin);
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
    for (const KeptSetting& setting : kKeptSettings)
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
    for (const KeptSetting& setting : kKeptSettings) {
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

void TakeWorkers(app::Program& program)
{
    int& workers = program.state.galleryWorkers;
    TakeSpin(program, gadget::kWorkersSpin, platform::ProcessorCount(), workers,
             workers > 0 ? workers : platform::ProcessorCount());
}

void TakePictureQuality(app::Program& program)
{
    int& quality = program.state.pictureQuality;
    TakeSpin(program, gadget::kPictureQualitySpin, 100, quality, quality);
}

void TakeThumbnailQuality(app::Program& program)
{
    int& quality = program.state.thumbnailQuality;
    TakeSpin(program, gadget::kThumbnailQualitySpin, 100, quality, quality);
}

}  // namespace interaction
