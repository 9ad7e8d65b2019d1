/*
 * Words the progress and the outcome of a gallery run in German or English. ResultText chooses a
 * sentence by the stop reason and fills it from small helpers for counts, seconds, quoted paths,
 * clashing files and left-out pictures; LeftOutDetails lists those pictures one by one. Paths pass
 * through TextAsUtf8 before they join a sentence. The functions just read their arguments and
 * return new text, so they may be called in any order.
 */
#include "gallery/status_text.h"

#include "gallery/layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gallery {
namespace {

// Gives one decimal, so 3.14 becomes "3.1 s", or "3,1 s" in German. Negative times show as 0.0,
// and so does a NaN, because std::max returns its first argument when the comparison is false;
// swapping the arguments would lose that.
std::string Seconds(double seconds, Language language)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", std::max(0.0, seconds));
    std::string out = text;
    if (language == Language::German)
        for (char& c : out)
            if (c == '.')
                c = ',';
    return out + " s";
}

// Only exactly 1 takes the singular, so 0 gives "0 pictures". Both forms are passed in because
// German plurals follow no single ending: Bild, Bilder but Seite, Seiten.
std::string Counted(int count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The German closing mark U+201C is the same character that opens an English quotation, so the two
// pairs cannot share a closing mark.
std::string Quoted(const std::string& text, Language language)
{
    const std::string shown = TextAsUtf8(text);
    return language == Language::German ? "\u201e" + shown + "\u201c" : "\u201c" + shown + "\u201d";
}

// Names at most three files to keep the sentence short. Five clashes a to e give "a, b, c, …",
// exactly three give "a, b, c" without the ellipsis, and none give empty text.
std::string ClashList(const GalleryResult& result)
{
    std::string out;
    const std::size_t shown = std::min<std::size_t>(result.clashes.size(), 3);
    for (std::size_t index = 0; index < shown; ++index)
        out += (index ? ", " : "") + TextAsUtf8(result.clashes[index]);
    if (result.clashes.size() > shown)
        out += ", \u2026";
    return out;
}

const char* ReasonText(LeftOutReason reason, Language language)
{
    const bool german = language == Language::German;
    // There is no default, so a compiler that warns about unhandled enumerators points here when a
    // reason is added. A value without a case gets the empty text below.
    switch (reason) {
    case LeftOutReason::Unreadable:
        return german ? "nicht lesbar" : "cannot be read";
    case LeftOutReason::NotAPicture:
        return german ? "kein JPEG-, BMP- oder PNG-Bild" : "not a JPEG, BMP or PNG picture";
    case LeftOutReason::Damaged:
        return german ? "beschädigt" : "damaged";
    case LeftOutReason::TooLarge:
        return german ? "zu groß" : "too large";
    case LeftOutReason::TooLargeForMemory:
        return german ? "zu groß für den Speicher" : "too large for the memory";
    }
    return "";
}

// "3 Bilder nicht lesbar" for pictures whose files failed, "2 Bilder zu groß für den Speicher" for
// those that failed for memory, each part only when it counts any.
std::string LeftOutSummary(const GalleryResult& result, Language language)
{
    const bool german = language == Language::German;
    const auto forMemory =
        static_cast<int>(std::count_if(result.leftOut.begin(), result.leftOut.end(),
                                       [](const auto& p) { return p.reason == LeftOutReason::TooLargeForMemory; }));
    // Everything not caused by memory is counted together here, including damaged files, other
    // formats and pictures that are too large; LeftOutDetails gives the exact reason for each.
    const int unreadable = static_cast<int>(result.leftOut.size()) - forMemory;
    std::string out;
    if (unreadable > 0)
        out = german ? Counted(unreadable, "Bild", "Bilder") + " nicht lesbar"
                     : std::to_string(unreadable) + (unreadable == 1 ? " picture" : " pictures") + " could not be read";
    // Adds its comma only after a first part. Three pictures left out, one of them for memory,
    // give "2 pictures could not be read, 1 picture too large for the memory".
    if (forMemory > 0)
        out += (out.empty() ? "" : ", ") +
               (german ? Counted(forMemory, "Bild", "Bilder") : Counted(forMemory, "picture", "pictures")) + " " +
               ReasonText(LeftOutReason::TooLargeForMemory, language);
    return out;
}

}  // namespace

// Shows the number of finished pictures as it stands, without adding one for a picture in work: 0
// of 12 done reads "Picture 0 of 12".
std::string ProgressText(const GalleryProgress& progress, Language language)
{
    const std::string done = std::to_string(progress.picturesDone);
    const std::string count = std::to_string(progress.pictureCount);
    return language == Language::German ? "Bild " + done + " von " + count : "Picture " + done + " of " + count;
}

std::string ResultText(const GalleryResult& result, Language language)
{
    const bool german = language == Language::German;
    const std::string& detail = result.stopDetail;
    // A stop while the new files were put in place leaves the gallery part old, part new; the record
    // names both, so the next run takes them up.
    const std::string partly =
        german ? "; nur ein Teil der Galerie wurde geschrieben." : "; only part of the gallery was written.";
    // Each case returns a whole sentence per language, since the word order differs and the parts
    // could not be shared. A stop reason without a case ends in the empty string after the switch.
    switch (result.stop) {
    case StopReason::None: {
        // Reused pictures count like newly written ones: 4 written and 8 reused are reported as
        // "12 pictures".
        const int pictures = result.picturesWritten + result.picturesReused;
        std::string out =
            german ? Counted(pictures, "Bild", "Bilder") + ", " + Counted(result.pages, "Seite", "Seiten")
                   : Counted(pictures, "picture", "pictures") + ", " + Counted(result.pages, "page", "pages");
        out += (german ? " in " : " in ") + Seconds(result.time.count(), language);
        // The left-out part is appended only if there is something to tell, for example "12
        // pictures, 2 pages in 3.1 s, 1 picture could not be read".
        const int leftOut = static_cast<int>(result.leftOut.size());
        if (leftOut > 0)
            out += ", " + LeftOutSummary(result, language);
        return out;
    }
    // Expects at least one picture in leftOut, as the summary is what fills the brackets.
    case StopReason::NothingMade:
        return german ? "Keines der Bilder konnte aufgenommen werden (" + LeftOutSummary(result, language) +
                            "); es wurde nichts geschrieben."
                      : "None of the pictures could be made (" + LeftOutSummary(result, language) +
                            "); nothing was written.";
    case StopReason::Cancelled:
        return german ? "Abgebrochen; es wurde nichts geschrieben." : "Cancelled; nothing was written.";
    case StopReason::NoTarget:
        return german ? "Kein Zielordner angegeben." : "No target folder given.";
    case StopReason::NoPictures:
        return german ? "Die Bilderliste ist leer; es wurde nichts geschrieben."
                      : "The picture list is empty; nothing was written.";
    case StopReason::Busy:
        return german ? "In den Ordner " + Quoted(detail, language) +
                            " wird gerade eine andere Galerie geschrieben; es wurde nichts geändert."
                      : "Another gallery is being written into " + Quoted(detail, language) +
                            " right now; nothing was changed.";
    case StopReason::FolderMissing:
        return german ? "Der Ordner " + Quoted(detail, language) + " existiert nicht."
                      : "The folder " + Quoted(detail, language) + " does not exist.";
    case StopReason::NotAFolder:
        return german ? Quoted(detail, language) + " ist kein Ordner." : Quoted(detail, language) + " is not a folder.";
    case StopReason::NoPermission:
        return german ? "Keine Berechtigung, in " + Quoted(detail, language) + " zu schreiben."
                      : "No permission to write in " + Quoted(detail, language) + ".";
    // The ending depends on partlyWritten, here and in the clash and write error cases. Each
    // alternative brings its own semicolon and full stop, so the text before it must end without
    // either. The brackets around the choice are needed because + binds tighter than ?:.
    case StopReason::DiskFull:
        return german ? "Der Datenträger ist voll" +
                            (result.partlyWritten ? partly : "; die Galerie wurde nicht geschrieben.")
                      : "The disk is full" + (result.partlyWritten ? partly : "; the gallery was not written.");
    // Names the clashing files from result.clashes and does not use stopDetail, unlike the folder
    // cases above.
    case StopReason::Clash:
        return german ? "Im Zielordner liegen Dateien, die nicht von diesem Programm stammen oder seither geändert "
                        "wurden (" +
                            ClashList(result) + ")" + (result.partlyWritten ? partly : "; es wurde nichts geschrieben.")
                      : "The target folder holds files that this program did not write or that were changed since (" +
                            ClashList(result) + ")" + (result.partlyWritten ? partly : "; nothing was written.");
    case StopReason::WriteFailed:
        return german ? "Schreibfehler in " + Quoted(detail, language) +
                            (result.partlyWritten ? partly : "; die Galerie wurde nicht geschrieben.")
                      : "Could not write in " + Quoted(detail, language) +
                            (result.partlyWritten ? partly : "; the gallery was not written.");
    case StopReason::BadDescription:
        return german ? "Die Einstellungen ergeben keine Galerie (Größen, Spalten, Zeilen)."
                      : "The settings do not make a gallery (sizes, columns, rows).";
    }
    return {};
}

// One line per left-out picture, in the order of leftOut, with its path and exact reason. Empty
// when nothing was left out.
std::string LeftOutDetails(const GalleryResult& result, Language language)
{
    std::string out;
    for (const LeftOutPicture& picture : result.leftOut) {
        // The break goes before each entry but the first, so the text has no empty line at its
        // end.
        if (!out.empty())
            out += '\n';
        out += TextAsUtf8(picture.path) + ": " + ReasonText(picture.reason, language);
    }
    return out;
}

}  // namespace gallery
