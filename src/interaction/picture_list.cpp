/*
 * Fills, reorders and undoes the picture list, whose rows name their files in one of two ways. In
 * folder mode (pickMode 0) a cell holds a file name and pickedFolder the rest; in file mode
 * (pickMode 1) the path of row i is entry i of PickedFiles. Each change must therefore move rows
 * and entries together, and PathOfRow is where both modes meet again. Changes first store a record
 * of the list, one step deep, from which the undo rebuilds it. EditPictureList turns a request of
 * the list gadget into one of these operations.
 */
#include "interaction/picture_list.h"

#include "app/language_texts.h"
#include "app/numbers.h"
#include "codecs/picture_date.h"
#include "system/file_system.h"
#include "toolkit/gadget_toolkit.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <utility>

namespace interaction {
namespace {

namespace gadget = app::gadget;

constexpr const char* kFileDialogTitle = "Wählen Sie einige Dateien aus";
constexpr const char* kFileDialogPatterns = "*.jpg;*.bmp;*.png";
constexpr const char* kFileDialogTypes = "Jpeg,Bitmap und Png";
constexpr const char* kFolderDialogTitle = "Verzeichnis";
constexpr const char* kFolderDialogStart = "/";
// Also the least size that TidyPickedFiles leaves, so short lists carry empty entries behind their
// rows.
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
    // std::to_chars writes a point whatever the locale is. A size of 1536 gives "1.50"; the
    // greatest 32-bit size gives "2097152.00", far within the buffer, so the error code needs no
    // check.
    const auto written = std::to_chars(text.data(), text.data() + text.size(), kilobytes, std::chars_format::fixed, 2);
    return std::string(text.data(), written.ptr);
}

}  // namespace

std::string SizeKbText(const std::string& path) { return SizeKbText(platform::FileSize(path)); }

namespace {

// The rows' names and sizes and the fields that tell their files, for the undo.
app::PictureListRecord RecordOfList(const app::Program& program)
{
    // The cells are kept as shown, so in folder mode the names are only complete together with
    // pickedFolder, which is why mode, folder and entries are stored along with them.
    const platform::GadgetToolkit& gadgets = program.gadgets;
    app::PictureListRecord record;
    const int rows = gadgets.CountRows(gadget::kPictureList);
    record.names.reserve(static_cast<std::size_t>(rows));
    record.sizes.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        record.names.push_back(gadgets.GetCell(gadget::kPictureList, row, kNameColumn));
        record.sizes.push_back(gadgets.GetCell(gadget::kPictureList, row, kSizeColumn));
    }
    record.selectedRow = gadgets.GetState(gadget::kPictureList);
    record.pickMode = program.state.pickMode;
    record.pickedFolder = program.state.pickedFolder;
    record.PickedFiles = program.state.PickedFiles;
    return record;
}

}  // namespace

// Overwrites the record before it, so only the latest change can be undone. Callers must call this
// before they touch rows or state, and only when a change will follow, or the undo loses its step.
void RememberPictureList(app::Program& program) { program.state.listBeforeChange = RecordOfList(program); }

void PickFiles(app::Program& program)
{
    RememberPictureList(program);
    app::AppState& state = program.state;
    platform::GadgetToolkit& gadgets = program.gadgets;
    state.pickMode = 1;
    // The old rows go before the dialog opens, so a cancelled dialog leaves an empty list; the
    // record made above can bring the old one back.
    gadgets.ClearRows(gadget::kPictureList);
    std::string path =
        gadgets.OpenFileDialog({kFileDialogTitle, kFileDialogPatterns, kFileDialogTypes, 0, platform::kSeveralFiles});
    if (path.empty())
        return;
    // The table grows with the selection, so every row keeps its own entry.
    state.PickedFiles = std::vector<std::string>(kPickedFilesAtStart);
    std::vector<std::string>& picked = *state.PickedFiles;
    for (std::size_t i = 0; !path.empty(); ++i) {
        // The 202nd file has index 201 and is the first to make the table grow.
        if (i >= picked.size())
            picked.resize(i + 1);
        picked[i] = path;
        // The next path is fetched at once, since it also decides whether the loop goes on; from
        // here the current file is found in picked[i] and no longer in path.
        path = gadgets.NextChosenFile();
        const int row = static_cast<int>(i);  // the list was emptied above
        gadgets.AddRow(gadget::kPictureList, row, picked[i]);
        gadgets.SetCell(gadget::kPictureList, row, kSizeColumn, SizeKbText(picked[i]));
    }
}

void PickFolder(app::Program& program)
{
    RememberPictureList(program);
    app::AppState& state = program.state;
    platform::GadgetToolkit& gadgets = program.gadgets;
    state.pickMode = 0;
    gadgets.ClearRows(gadget::kPictureList);
    int row = 0;
    // The folder is stored even when the dialog was cancelled. An empty pickedFolder in folder
    // mode thus means that no folder is chosen, and DropOnPictureList tests for it.
    state.pickedFolder = gadgets.OpenFolderDialog(kFolderDialogTitle, kFolderDialogStart);
    if (state.pickedFolder.empty())
        return;
    platform::DirectorySearch search;
    for (const char* pattern : kFolderPatterns) {
        if (!search.Start(state.pickedFolder, pattern))
            continue;
        // Each pattern adds to the rows of those before it, so the space asked for is the rows so
        // far plus the new matches.
        gadgets.ReserveRows(gadget::kPictureList, row + static_cast<int>(search.MatchCount()));
        while (search.Next() != platform::EntryKind::None) {
            const std::string& name = search.EntryName();
            // Row -1 appends, and the counter row follows along to name the new row for SetCell.
            // It runs on across the patterns.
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

namespace {

int RowCount(const app::Program& program) { return program.gadgets.CountRows(gadget::kPictureList); }

// In file mode the table keeps at least its first 201 entries and one entry for every row; the
// entries past the last row are empty.
void TidyPickedFiles(app::AppState& state, int rows)
{
    // In folder mode the rows carry their own names, and PickedFiles is left as it is.
    if (state.pickMode != 1)
        return;
    if (!state.PickedFiles)
        state.PickedFiles.emplace();
    std::vector<std::string>& picked = *state.PickedFiles;
    // With 3 rows there are 201 entries, of which 3 to 200 are emptied below; with 300 rows there
    // are exactly 300. Without the emptying, paths of removed rows would stay behind the list.
    picked.resize(std::max(kPickedFilesAtStart, static_cast<std::size_t>(rows)));
    std::fill(picked.begin() + rows, picked.end(), std::string());
}

// File mode: the entries of the first `rows` rows, as many as there are (missing ones empty).
std::vector<std::string>& EntriesOfRows(app::AppState& state, int rows)
{
    // Callers use iterators up to begin() + rows, which is only valid once the vector is that
    // long. It grows here but does not shrink; that is left to TidyPickedFiles.
    if (!state.PickedFiles)
        state.PickedFiles.emplace();
    if (state.PickedFiles->size() < static_cast<std::size_t>(rows))
        state.PickedFiles->resize(static_cast<std::size_t>(rows));
    return *state.PickedFiles;
}

void Select(app::Program& program, int row)
{
    const int rows = RowCount(program);
    // The clamp lets callers pass the row they have just removed: after row 4 of 5 is gone, 4
    // becomes 3, the new last row. With no rows left, std::clamp would get an upper limit below
    // its lower one, so that case is answered first with -1, no selection.
    program.gadgets.SetState(gadget::kPictureList, rows == 0 ? -1 : std::clamp(row, 0, rows - 1));
}

// Puts the rows in the order given (row i becomes the row that was row order[i]), each with its
// PickedFiles entry; the selection stays on its picture.
void PutInOrder(app::Program& program, const std::vector<int>& order)
{
    std::vector<int> identity(order.size());
    std::iota(identity.begin(), identity.end(), 0);
    // A list already in order, or an empty one, leaves the undo record untouched, so sorting twice
    // does not cost the user the step back.
    if (order == identity)
        return;
    RememberPictureList(program);
    app::AppState& state = program.state;
    // Read before OrderRows, because order speaks of the old row numbers.
    const int selected = program.gadgets.GetState(gadget::kPictureList);
    program.gadgets.OrderRows(gadget::kPictureList, order);
    const int rows = static_cast<int>(order.size());
    if (state.pickMode == 1) {
        std::vector<std::string>& picked = EntriesOfRows(state, rows);
        std::vector<std::string> ordered(order.size());
        // The entries go through a second vector, as moving within one would overwrite some still
        // to be read. With entries A, B, C and order 2, 0, 1 the result is C, A, B.
        for (std::size_t row = 0; row < order.size(); ++row)
            ordered[row] = std::move(picked[static_cast<std::size_t>(order[row])]);
        std::move(ordered.begin(), ordered.end(), picked.begin());
        TidyPickedFiles(state, rows);
    }
    if (selected >= 0) {
        // The old row is looked up as a value and its position is the new row: in order 2, 0, 1 a
        // selection on row 0 goes to row 1. This needs order to hold every row exactly once.
        const auto at = std::find(order.begin(), order.end(), selected);
        Select(program, static_cast<int>(at - order.begin()));
    }
}

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is the name.
std::string_view NameOfPath(std::string_view path) { return path.substr(path.find_last_of('/') + 1); }

// Folds only A to Z; bytes of other letters stay as they are and do not depend on a locale.
char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names as a person orders them: letters without regard to case, runs of digits by their value
// ("img9" before "img10"); names equal so go by ListsBefore.
bool NameBefore(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t endA = i, endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            std::string_view digitsA = a.substr(i, endA - i);
            std::string_view digitsB = b.substr(j, endB - j);
            // Drops leading zeros, so that the longer run is the greater number. A run of zeros
            // only becomes empty and thus comes before every other number.
            const auto significant = [](std::string_view digits) {
                const std::size_t first = digits.find_first_not_of('0');
                return first == std::string_view::npos ? std::string_view() : digits.substr(first);
            };
            const std::string_view valueA = significant(digitsA), valueB = significant(digitsB);
            // Comparing lengths and then digits avoids converting to an integer, which a long run
            // could overflow. "9" against "10" is decided by 1 < 2; "12" against "15" have equal
            // length and are decided by their digits.
            if (valueA.size() != valueB.size())
                return valueA.size() < valueB.size();
            if (valueA != valueB)
                return valueA < valueB;
            // Equal values may differ in length, as "07" and "7" do, so each side goes on behind
            // its own run.
            i = endA;
            j = endB;
            continue;
        }
        const char ca = Folded(a[i]), cb = Folded(b[j]);
        // Compared unsigned, so bytes from 128 up come after the ASCII characters whether or not
        // char is signed.
        if (ca != cb)
            return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
        ++i;
        ++j;
    }
    // At least one name is used up here, and the one with less left comes first: "img" before
    // "img1".
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    // Left for names that differ only in case or leading zeros, such as "IMG7" and "img07".
    return platform::ListsBefore(a, b);
}

std::vector<std::string> PathsOfRows(const app::Program& program)
{
    // The paths are a copy taken in row order, so the sorts can use old row numbers as indexes
    // into it while they arrange.
    std::vector<std::string> paths;
    const int rows = RowCount(program);
    paths.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row)
        paths.push_back(PathOfRow(program, row));
    return paths;
}

bool ByName(const std::string& a, const std::string& b)
{
    const std::string_view nameA = NameOfPath(a), nameB = NameOfPath(b);
    // Files of the same name in different folders fall through to a comparison of their whole
    // paths.
    if (nameA != nameB)
        return NameBefore(nameA, nameB);
    return NameBefore(a, b);
}

// What a drop brings: the files to list, in order, and the names of what is not taken.
struct DroppedFiles {
    std::vector<std::string> taken;
    std::vector<std::string> left;
};

bool IsPictureName(std::string_view name)
{
    return std::any_of(kFolderPatterns.begin(), kFolderPatterns.end(),
                       [name](const char* pattern) { return platform::MatchesWildcard(name, pattern); });
}

DroppedFiles SortOutDrop(const std::vector<std::string>& paths)
{
    DroppedFiles dropped;
    platform::DirectorySearch search;
    for (std::string path : paths) {
        // Trailing slashes would leave NameOfPath with an empty name. The length test keeps "/"
        // itself from becoming empty.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        // A size of -2 is how FileSize answers for a folder.
        if (platform::FileSize(path) == -2) {
            // A folder brings what the folder button would list of it, in the same order.
            const std::string folder = path.ends_with('/') ? path : path + "/";
            for (const char* pattern : kFolderPatterns) {
                // A pattern that cannot be started is passed over. A folder that yields nothing
                // adds to neither list, so no message speaks of it.
                if (!search.Start(folder, pattern))
                    continue;
                while (search.Next() != platform::EntryKind::None)
                    dropped.taken.push_back(folder + search.EntryName());
            }
        } else if (IsPictureName(NameOfPath(path))) {
            dropped.taken.push_back(path);
        } else {
            dropped.left.emplace_back(NameOfPath(path));
        }
    }
    return dropped;
}

std::string Replaced(std::string text, std::string_view mark, const std::string& by)
{
    const std::size_t at = text.find(mark);
    // A text without the mark still shows the value, at its end.
    if (at == std::string::npos)
        return text + " " + by;
    return text.replace(at, mark.size(), by);
}

// Tells how many of the dropped items were not taken, and names the first of them.
void TellLeftOut(app::Program& program, const std::vector<std::string>& left, int otherItems)
{
    constexpr std::size_t kNamesShown = 10;
    const int count = static_cast<int>(left.size()) + otherItems;
    if (count == 0)
        return;
    std::string text = Replaced(app::ListText(program.state, 8), "%1", std::to_string(count));
    for (std::size_t index = 0; index < std::min(left.size(), kNamesShown); ++index)
        text += "\n" + left[index];
    // The dots say that the names are not the whole count: with 12 left out, ten names and the
    // dots appear. When there are only items without a name, the number alone is told.
    if (left.size() > kNamesShown || (otherItems > 0 && !left.empty()))
        text += "\n...";
    program.gadgets.ShowMessage(app::ListText(program.state, 7), text, 0);
}

// Folder mode to file mode: each row shows and keeps its full path.
void TurnIntoFileList(app::Program& program)
{
    app::AppState& state = program.state;
    // The paths must be read before pickMode changes, since PathOfRow goes by the mode and would
    // otherwise look into PickedFiles.
    const std::vector<std::string> paths = PathsOfRows(program);
    state.pickMode = 1;
    state.PickedFiles = paths;
    for (std::size_t row = 0; row < paths.size(); ++row)
        program.gadgets.SetCell(gadget::kPictureList, static_cast<int>(row), kNameColumn, paths[row]);
    TidyPickedFiles(state, static_cast<int>(paths.size()));
}

}  // namespace

void RemovePictureRow(app::Program& program, int row)
{
    const int rows = RowCount(program);
    // A row outside the list, such as -1 for no selection, ends here, before the undo record is
    // replaced.
    if (row < 0 || row >= rows)
        return;
    RememberPictureList(program);
    app::AppState& state = program.state;
    program.gadgets.RemoveRow(gadget::kPictureList, row);
    if (state.pickMode == 1) {
        // Asks for the old number of rows, so that the entry to erase exists even if the table was
        // shorter.
        std::vector<std::string>& picked = EntriesOfRows(state, rows);
        picked.erase(picked.begin() + row);
        // Makes up for the erased entry, so that the table is back at its least size.
        TidyPickedFiles(state, rows - 1);
    }
    Select(program, row);
}

void MovePictureRow(app::Program& program, int from, int to)
{
    const int rows = RowCount(program);
    // Also stops the first row from moving up and the last from moving down, as EditPictureList
    // passes row - 1 and row + 1 unchecked.
    if (from < 0 || from >= rows || to < 0 || to >= rows || from == to)
        return;
    std::vector<int> order(static_cast<std::size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    if (from < to)
        std::rotate(order.begin() + from, order.begin() + from + 1, order.begin() + to + 1);
    else
        std::rotate(order.begin() + to, order.begin() + from, order.begin() + from + 1);
    RememberPictureList(program);
    app::AppState& state = program.state;
    program.gadgets.MoveRow(gadget::kPictureList, from, to);
    if (state.pickMode == 1) {
        std::vector<std::string>& picked = EntriesOfRows(state, rows);
        // Shifts the entries between the two places by one, as the rows have shifted. For A, B, C,
        // D a move from 1 to 3 gives A, C, D, B, and from 3 to 1 gives A, D, B, C.
        if (from < to)
            std::rotate(picked.begin() + from, picked.begin() + from + 1, picked.begin() + to + 1);
        else
            std::rotate(picked.begin() + to, picked.begin() + from, picked.begin() + from + 1);
        TidyPickedFiles(state, rows);
    }
    Select(program, to);
}

void DropOnPictureList(app::Program& program, const std::vector<std::string>& paths, int gap, int otherItems)
{
    const DroppedFiles dropped = SortOutDrop(paths);
    // A drop without a single picture changes neither the list nor the undo record; only the
    // message below follows.
    if (!dropped.taken.empty()) {
        RememberPictureList(program);
        app::AppState& state = program.state;
        platform::GadgetToolkit& gadgets = program.gadgets;
        const int rows = RowCount(program);
        // Keeps the place within 0, before the first row, and rows, behind the last.
        gap = std::clamp(gap, 0, rows);
        // A folder list takes more of its own folder's entries by their names; anything else makes
        // it a file list.
        const bool staysFolderList =
            state.pickMode == 0 && !state.pickedFolder.empty() &&
            std::all_of(dropped.taken.begin(), dropped.taken.end(), [&state](const std::string& path) {
                // No slash may follow the folder part, so files of subfolders do not count as its
                // own. An empty pickedFolder would be the start of any path, hence the test above.
                return path.starts_with(state.pickedFolder) &&
                       path.find('/', state.pickedFolder.size()) == std::string::npos;
            });
        // The existing rows need their full paths in PickedFiles before the new entries are put
        // between them.
        if (!staysFolderList && state.pickMode == 0)
            TurnIntoFileList(program);
        for (std::size_t index = 0; index < dropped.taken.size(); ++index) {
            const std::string& path = dropped.taken[index];
            // Three files dropped at gap 2 become rows 2, 3 and 4, in the order of the drop. Files
            // already listed are not looked for and appear a second time.
            const int row = gap + static_cast<int>(index);
            if (staysFolderList) {
                gadgets.AddRow(gadget::kPictureList, row, path.substr(state.pickedFolder.size()));
            } else {
                std::vector<std::string>& picked = EntriesOfRows(state, row);
                // Inserting pushes the later entries back by one, just as AddRow does with the
                // rows.
                picked.insert(picked.begin() + row, path);
                gadgets.AddRow(gadget::kPictureList, row, path);
            }
            gadgets.SetCell(gadget::kPictureList, row, kSizeColumn, SizeKbText(path));
        }
        // The inserts lengthened the table along with its empty tail: 201 entries and three new
        // files make 204, cut back to 201 for a short list.
        TidyPickedFiles(state, RowCount(program));
        Select(program, gap);
    }
    TellLeftOut(program, dropped.left, otherItems);
}

void SortPicturesByName(app::Program& program)
{
    const std::vector<std::string> paths = PathsOfRows(program);
    std::vector<int> order(paths.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts row numbers and not the paths, because PutInOrder needs to know where each row came
    // from. Being stable, it leaves rows that compare equal in their present order.
    std::stable_sort(order.begin(), order.end(), [&paths](int a, int b) {
        return ByName(paths[static_cast<std::size_t>(a)], paths[static_cast<std::size_t>(b)]);
    });
    PutInOrder(program, order);
}

void SortPicturesByDateTaken(app::Program& program)
{
    const std::vector<std::string> paths = PathsOfRows(program);
    std::vector<std::string> dates;
    dates.reserve(paths.size());
    // Every date is looked up once beforehand; asking inside the comparison would repeat it many
    // times for each picture.
    for (const std::string& path : paths)
        dates.push_back(platform::PictureDateTaken(path));
    std::vector<int> order(paths.size());
    std::iota(order.begin(), order.end(), 0);
    // Pictures without a date go last; equal dates by name.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const std::string& dateA = dates[static_cast<std::size_t>(a)];
        const std::string& dateB = dates[static_cast<std::size_t>(b)];
        if (dateA != dateB) {
            // With exactly one date missing, the answer is true only if the missing one is b, so
            // the dated picture comes first either way round.
            if (dateA.empty() || dateB.empty())
                return dateB.empty();
            // Dates are compared as text, character by character.
            return dateA < dateB;
        }
        return ByName(paths[static_cast<std::size_t>(a)], paths[static_cast<std::size_t>(b)]);
    });
    PutInOrder(program, order);
}

void UndoPictureListChange(app::Program& program)
{
    app::AppState& state = program.state;
    if (!state.listBeforeChange)
        return;
    // The record is moved out and dropped at once, so a second undo finds nothing. No new record
    // is made, which means an undo cannot itself be undone.
    app::PictureListRecord record = std::move(*state.listBeforeChange);
    state.listBeforeChange.reset();
    platform::GadgetToolkit& gadgets = program.gadgets;
    gadgets.ClearRows(gadget::kPictureList);
    gadgets.ReserveRows(gadget::kPictureList, static_cast<int>(record.names.size()));
    for (std::size_t row = 0; row < record.names.size(); ++row) {
        gadgets.AddRow(gadget::kPictureList, -1, record.names[row]);
        // The stored size texts are put back as they were, without a look at the files.
        gadgets.SetCell(gadget::kPictureList, static_cast<int>(row), kSizeColumn, record.sizes[row]);
    }
    // Mode, folder and entries must return together with the rows; a file list read in folder mode
    // would give wrong paths.
    state.pickMode = record.pickMode;
    state.pickedFolder = std::move(record.pickedFolder);
    state.PickedFiles = std::move(record.PickedFiles);
    // Set last, when the row it names exists again.
    gadgets.SetState(gadget::kPictureList, record.selectedRow);
}

ListEdit EditPictureList(app::Program& program)
{
    namespace entry = app::list_entry;
    using Kind = platform::ListRequestKind;
    // Keys and menu entries are first brought to one set of codes and then carried out by the
    // second switch. Moves and drops by the mouse need more than a row, so they are carried out
    // directly.
    const platform::ListRequest request = program.gadgets.TakeListRequest(gadget::kPictureList);
    int code = 0;
    switch (request.kind) {
    case Kind::None:
        return ListEdit::None;
    case Kind::Remove:
        code = entry::kRemove;
        break;
    case Kind::MoveUp:
        code = entry::kMoveUp;
        break;
    case Kind::MoveDown:
        code = entry::kMoveDown;
        break;
    case Kind::Undo:
        code = entry::kUndo;
        break;
    case Kind::MenuEntry:
        code = request.entry;
        break;
    case Kind::MoveTo:
        // The gap is counted with the row still in its place, so a gap below it is one too high
        // once the row is taken out: row 1 dropped at gap 4 goes to row 3. Gaps 1 and 2 both lead
        // back to row 1, which changes nothing.
        MovePictureRow(program, request.row, request.gap > request.row ? request.gap - 1 : request.gap);
        return ListEdit::Changed;
    case Kind::Drop:
        DropOnPictureList(program, request.paths, request.gap, request.otherItems);
        return ListEdit::Changed;
    }
    switch (code) {
    case entry::kRemove:
        RemovePictureRow(program, request.row);
        break;
    case entry::kMoveUp:
        MovePictureRow(program, request.row, request.row - 1);
        break;
    case entry::kMoveDown:
        MovePictureRow(program, request.row, request.row + 1);
        break;
    case entry::kSortByName:
        SortPicturesByName(program);
        break;
    case entry::kSortByDate:
        SortPicturesByDateTaken(program);
        break;
    case entry::kUndo:
        UndoPictureListChange(program);
        break;
    default:
        break;
    }
    // Says that there was a request, not that the list differs: a move past the end or an undo
    // without a record also comes here.
    return ListEdit::Changed;
}

std::string PathOfRow(const app::Program& program, int row)
{
    const app::AppState& state = program.state;
    // Folder and name are joined without a separator, so pickedFolder has to end in a slash.
    if (state.pickMode == 0)
        return state.pickedFolder + program.gadgets.GetCell(gadget::kPictureList, row, kNameColumn);
    // A row without an entry gives an empty path. The negative test comes before the cast, which
    // would turn -1 into a huge index.
    if (!state.PickedFiles || row < 0 || static_cast<std::size_t>(row) >= state.PickedFiles->size())
        return {};
    return (*state.PickedFiles)[static_cast<std::size_t>(row)];
}

}  // namespace interaction
