/*
 * Turns the window's settings, and the picture list if wanted, into a map of keys and texts,
 * writes it to the settings file and shows it again at start-up. CurrentSettings builds the map,
 * and WriteIfChanged writes it only when it differs from state.settingsWritten, the copy of what
 * the file was last known to hold. RestoreProgramSettings has to run first, because it creates the
 * timer that NoteSettingsChange starts; without a timer NoteSettingsChange does nothing. The map
 * is written only while state.rememberSettings is on.
 */
#include "interaction/program_settings.h"

#include "app/numbers.h"
#include "app/settings_texts.h"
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
// Limits the rows written and is also the largest count accepted on reading, so a list written
// here is never refused for its length.
constexpr int kMostListedFiles = 100000;

constexpr const char* kRememberKey = "remember";
constexpr const char* kRememberListKey = "rememberList";
constexpr const char* kListFolderKey = "list/folder";
constexpr const char* kListCountKey = "list/files";
constexpr const char* kListFileKey = "list/file";  // followed by 1 .. count

// --- The picture list.

void AddListKeys(const app::Program& program, SettingsValues& values)
{
    const app::AppState& state = program.state;
    const int rows = program.gadgets.CountRows(gadget::kPictureList);
    // Folder mode keeps the folder alone: ListFolder lists it anew at the next start, so the rows
    // come from what it holds then.
    if (state.pickMode == 0) {
        if (!state.pickedFolder.empty())
            values[kListFolderKey] = state.pickedFolder;
        return;
    }
    // Counts the paths written, not the rows: a row without a path uses up no number, so with
    // paths in rows 0 and 2 only, the keys end in 1 and 2 without a gap.
    int count = 0;
    for (int row = 0; row < rows && count < kMostListedFiles; ++row) {
        if (std::string path = PathOfRow(program, row); !path.empty())
            values[kListFileKey + std::to_string(++count)] = std::move(path);
    }
    // An empty list gets no count key, which RestoreList takes as nothing to restore.
    if (count > 0)
        values[kListCountKey] = std::to_string(count);
}

// The folder's pictures as the folder button lists them.
void ListFolder(app::Program& program, const std::string& folder)
{
    app::AppState& state = program.state;
    platform::GadgetToolkit& gadgets = program.gadgets;
    state.pickMode = 0;
    // The closing slash is needed because folder and name are joined without a separator, here and
    // for the preview.
    state.pickedFolder = folder.ends_with('/') ? folder : folder + '/';
    gadgets.ClearRows(gadget::kPictureList);
    platform::DirectorySearch search;
    // Runs on through all three patterns, so that it stays the index of the row just added and the
    // size lands beside its name.
    int row = 0;
    for (const char* pattern : {"*.jpg", "*.bmp", "*.png"}) {
        if (!search.Start(state.pickedFolder, pattern))
            continue;
        // The rows so far plus this pattern's matches: after 40 JPEG files, 5 BMP files ask for
        // 45.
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
        // Negative sizes stand for what is no file to list (RestoreList knows a folder by -2); an
        // empty file has size 0 and is kept.
        if (platform::FileSize(file) >= 0)
            kept.push_back(file);
    }
    const int gone = static_cast<int>(files.size() - kept.size());
    if (kept.empty())
        return gone;
    // Row and entry share one index. There are at least 201 entries, so 3 files leave 198 empty
    // strings behind them.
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
    // AddListKeys writes either a folder or files; should a file hold both, the folder wins and
    // the file keys are not looked at.
    if (const auto folder = values.find(kListFolderKey); folder != values.end()) {
        if (platform::FileSize(folder->second) != -2)
            return 1;
        ListFolder(program, folder->second);
        return 0;
    }
    const auto countEntry = values.find(kListCountKey);
    if (countEntry == values.end())
        return 0;
    // When NumberIn gives no number the count is 0: no file key is read, and ListFiles gets no
    // files and leaves an empty list.
    const int count = NumberIn(countEntry->second, 1, kMostListedFiles).value_or(0);
    std::vector<std::string> files;
    for (int number = 1; number <= count; ++number) {
        // A number without its key is passed over and not counted as gone; only files named in the
        // settings but missing on disk are.
        if (const auto file = values.find(kListFileKey + std::to_string(number)); file != values.end())
            files.push_back(file->second);
    }
    return ListFiles(program, files);
}

// --- The status line.

void ShowStatus(app::Program& program, app::SettingsStatusKind kind, app::SettingsStatus status = {})
{
    status.kind = kind;
    // A caller may name the path itself, as the restore does; otherwise the settings file in use
    // is filled in.
    if (status.path.empty())
        status.path = SettingsFileOf(program);
    program.state.settingsStatus = std::move(status);
    app::ShowSettingsStatus(program);
}

// Tells the two failures apart by the path: an empty one means that there is no place for the
// file.
void ShowWriteFailed(app::Program& program)
{
    ShowStatus(program, SettingsFileOf(program).empty() ? app::SettingsStatusKind::NoHome
                                                        : app::SettingsStatusKind::WriteFailed);
}

// Sets the picture and the exposed state together, so that what is seen and what is announced
// cannot differ.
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
        // settingsWritten keeps its old value here, so the next call finds the difference again
        // and makes a new attempt.
        state.settingsWriteFailed = true;
        ShowWriteFailed(program);
        return false;
    }
    state.settingsWritten = std::move(values);
    // Only the first success after a failure is reported, to replace the failure message; ordinary
    // writes leave the status line alone.
    if (std::exchange(state.settingsWriteFailed, false))
        ShowStatus(program, app::SettingsStatusKind::KeptIn);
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
    // A constant, since the map is written only while remembering is on; the restore takes a file
    // without this value as damaged.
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
    // Made before the early returns below, so that remembering can be switched on later even when
    // no file was read. The timer keeps a pointer to program, which must stay where it is as long
    // as the timer lives.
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
    // Returns before rememberSettings is set, so a refused file is not written over merely because
    // the window changes.
    if (contents.outcome != SettingsRead::Read) {
        ShowStatus(program, app::SettingsStatusKind::Refused, {.path = path, .refusal = contents.outcome});
        return;
    }
    int refused = 0;
    for (const KeptSetting& setting : KeptSettings()) {
        const auto value = contents.values.find(setting.key);
        // A missing key leaves the window's own value and counts as nothing; only a value that is
        // there and not accepted is counted.
        if (value != contents.values.end() && !setting.show(program, value->second))
            ++refused;
    }
    const auto rememberList = contents.values.find(kRememberListKey);
    state.rememberList = rememberList != contents.values.end() && rememberList->second == "true";
    const int gone = state.rememberList ? RestoreList(program, contents.values) : 0;
    // Set only after the values and the list are shown: until then WriteIfChanged writes nothing,
    // so a half restored window cannot reach the file.
    state.rememberSettings = true;
    // Moved only now, because the loop and RestoreList above still read the values. What the file
    // held becomes the measure, so a refused value or a vanished picture makes the next comparison
    // differ and the file is written anew.
    state.settingsWritten = std::move(contents.values);
    ShowMark(program, gadget::kRememberSettingsMark, true);
    ShowMark(program, gadget::kRememberListMark, state.rememberList);
    NoteGalleryTarget(program);

    ShowStatus(program, app::SettingsStatusKind::Read, {.path = path, .gone = gone, .refused = refused});
}

void NoteSettingsChange(app::Program& program)
{
    if (program.state.rememberSettings && program.state.settingsWrite)
        program.state.settingsWrite->Start(kWriteDelayMilliseconds);
}

void WriteWaitingSettings(app::Program& program)
{
    // Stopped first, so that the timer does not fire for a change that is written here.
    if (program.state.settingsWrite)
        program.state.settingsWrite->Stop();
    WriteIfChanged(program);
}

void ToggleRememberSettings(app::Program& program)
{
    app::AppState& state = program.state;
    state.rememberSettings = !state.rememberSettings;
    ShowMark(program, gadget::kRememberSettingsMark, state.rememberSettings);
    // Switching on writes at once and switching off needs no write, so the wait ends either way.
    if (state.settingsWrite)
        state.settingsWrite->Stop();
    if (state.rememberSettings) {
        if (WriteIfChanged(program))
            ShowStatus(program, app::SettingsStatusKind::KeptIn);
        return;
    }
    // The file is about to go. Were the old values kept, switching on again with an unchanged
    // window would find them equal and write no file.
    state.settingsWritten.clear();
    const std::string path = SettingsFileOf(program);
    // Without a path there is no file to remove, which counts as success.
    ShowStatus(program, path.empty() || platform::RemoveSettingsFile(path) ? app::SettingsStatusKind::Empty
                                                                           : app::SettingsStatusKind::RemoveFailed);
}

// Writes nothing itself. The flag changes its own key and the list keys in CurrentSettings, so the
// next WriteIfChanged finds a difference.
void ToggleRememberList(app::Program& program)
{
    program.state.rememberList = !program.state.rememberList;
    ShowMark(program, gadget::kRememberListMark, program.state.rememberList);
}

}  // namespace interaction
