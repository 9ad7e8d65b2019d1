#include "interaction/picture_list.h"

#include "app/numbers.h"
#include "platform/file_system.h"

#include <array>
#include <charconv>
#include <climits>
#include <cstdint>

namespace interaction {
namespace {

namespace gadget = app::gadget;

constexpr const char* kFileDialogTitle = "Wählen Sie einige Dateien aus";
constexpr const char* kFileDialogPatterns = "*.jpg;*.bmp;*.png";
constexpr const char* kFileDialogTypes = "Jpeg,Bitmap und Png";
constexpr const char* kFolderDialogTitle = "Verzeichnis";
constexpr const char* kFolderDialogStart = "/";
constexpr std::size_t kPickedFilesAtStart = 201;

// JPEG entries first, then BMP, then PNG; within a pattern by name (see platform::ListsBefore).
constexpr std::array<const char*, 3> kFolderPatterns = {"*.jpg", "*.bmp", "*.png"};

constexpr int kNameColumn = 0;
constexpr int kSizeColumn = 1;

}  // namespace

namespace {

// The text of a size as FileSize tells it; at most 11 characters, so it never needs the heap.
std::string SizeKbText(std::int32_t size)
{
    const float kilobytes = static_cast<float>(size) / 1024.0f;
    std::array<char, 64> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), kilobytes, std::chars_format::fixed, 2);
    return std::string(text.data(), written.ptr);
}

}  // namespace

std::string SizeKbText(const std::string& path) { return SizeKbText(platform::FileSize(path)); }

void PickFiles(app::Program& program)
{
    app::AppState& state = program.state;
    platform::GadgetToolkit& gadgets = program.gadgets;
    state.pickMode = 1;
    gadgets.ClearRows(gadget::kPictureList);
    std::string path =
        gadgets.OpenFileDialog({kFileDialogTitle, kFileDialogPatterns, kFileDialogTypes, 0, platform::kSeveralFiles});
    if (path.empty())
        return;
    // The table grows with the selection, so every row keeps its own entry.
    state.PickedFiles = std::vector<std::string>(kPickedFilesAtStart);
    std::vector<std::string>& picked = *state.PickedFiles;
    const int base = gadgets.CountRows(gadget::kPictureList);
    for (std::size_t i = 0; !path.empty(); ++i) {
        if (i >= picked.size())
            picked.resize(i + 1);
        picked[i] = path;
        path = gadgets.NextChosenFile();
        const int row = base + static_cast<int>(i);
        gadgets.AddRow(gadget::kPictureList, row, picked[i]);
        gadgets.SetCell(gadget::kPictureList, row, kSizeColumn, SizeKbText(picked[i]));
    }
}

void PickFolder(app::Program& program)
{
    app::AppState& state = program.state;
    platform::GadgetToolkit& gadgets = program.gadgets;
    state.pickMode = 0;
    gadgets.ClearRows(gadget::kPictureList);
    int row = 0;
    state.pickedFolder = gadgets.OpenFolderDialog(kFolderDialogTitle, kFolderDialogStart);
    if (state.pickedFolder.empty())
        return;
    platform::DirectorySearch search;
    for (const char* pattern : kFolderPatterns) {
        if (!search.Start(state.pickedFolder, pattern))
            continue;
        gadgets.ReserveRows(gadget::kPictureList, row + static_cast<int>(search.MatchCount()));
        while (search.Next() != platform::EntryKind::None) {
            const std::string& name = search.EntryName();
            gadgets.AddRow(gadget::kPictureList, -1, name);
            // The search looks the size up inside the folder it holds open, as the whole path would
            // find it; only a path too long for the system fails by the path and not by the name.
            const std::int32_t size = state.pickedFolder.size() + name.size() < PATH_MAX
                                          ? search.EntrySize()
                                          : platform::FileSize(state.pickedFolder + name);
            gadgets.SetCell(gadget::kPictureList, row, kSizeColumn, SizeKbText(size));
            ++row;
        }
    }
}

std::string PathOfRow(const app::Program& program, int row)
{
    const app::AppState& state = program.state;
    if (state.pickMode == 0)
        return state.pickedFolder + program.gadgets.GetCell(gadget::kPictureList, row, kNameColumn);
    if (!state.PickedFiles || row < 0 || static_cast<std::size_t>(row) >= state.PickedFiles->size())
        return {};
    return (*state.PickedFiles)[static_cast<std::size_t>(row)];
}

}  // namespace interaction
