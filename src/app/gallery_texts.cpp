/*
 * Turns the kept gallery status into German or English words and puts them on the status line and
 * the open button. ShowGalleryStatus works out the text, tooltip and caption in turn and sets them
 * on the gadgets. Nothing is stored here: each call derives the words again from AppState, so one
 * more call after a change of status or language is all a refresh takes. The tooltip builds on
 * GalleryStatusText and departs from it only for the result of a run.
 */
#include "app/gallery_texts.h"

#include "app/numbers.h"
#include "gallery/layout.h"
#include "gallery/status_text.h"
#include "toolkit/gadget_toolkit.h"

#include <cmath>

namespace app {
namespace {

// Any value other than exactly "english" counts as German, which makes the German words the
// fallback.
bool IsEnglish(const AppState& state) { return state.language == "english"; }

gallery::Language LanguageOf(const AppState& state)
{
    return IsEnglish(state) ? gallery::Language::English : gallery::Language::German;
}

// A path or a typed text in the language's quotation marks, as UTF-8 whatever its bytes are, so
// that the whole line stays UTF-8.
std::string Quoted(const std::string& text, bool english)
{
    const std::string shown = gallery::TextAsUtf8(text);
    return english ? "\u201c" + shown + "\u201d" : "\u201e" + shown + "\u201c";
}

std::string TimeLeft(double seconds, bool english)
{
    if (seconds < 1)
        return english ? "less than 1 s left" : "noch unter 1 s";
    if (const int whole = static_cast<int>(std::ceil(seconds)); whole < 100) {
        const std::string count = std::to_string(whole);
        return english ? "about " + count + " s left" : "noch etwa " + count + " s";
    }
    const std::string minutes = std::to_string(static_cast<int>(std::lround(seconds / 60)));
    return english ? "about " + minutes + " min left" : "noch etwa " + minutes + " min";
}

// Avoids a doubled slash when the target was given with a closing one: "/a" and "/a/" both become
// "/a/index.html". The bytes of the folder stay as they are; making them UTF-8 is left to the
// caller.
std::string IndexPage(const std::string& folder)
{
    return folder.ends_with('/') ? folder + "index.html" : folder + "/index.html";
}

}  // namespace

std::string GalleryStatusText(const AppState& state)
{
    const GalleryStatus& status = state.galleryStatus;
    const bool english = IsEnglish(state);
    switch (status.kind) {
    case GalleryStatusKind::Empty:
        return {};
    case GalleryStatusKind::Progress: {
        std::string text = gallery::ProgressText(status.progress, LanguageOf(state));
        // Below 0 the time cannot be told yet and the progress stands alone; 0 itself is a valid
        // time and reads as under 1 s.
        if (status.secondsLeft >= 0)
            text += " \u2013 " + TimeLeft(status.secondsLeft, english);
        return text;
    }
    case GalleryStatusKind::Result: {
        std::string text = gallery::ResultText(status.result, LanguageOf(state));
        // The folder is named only when no stop reason is set; otherwise the outcome text stands
        // by itself.
        if (status.result.stop == gallery::StopReason::None)
            text += (english ? "; gallery in " : "; Galerie in ") + Quoted(status.folder, english);
        return text;
    }
    case GalleryStatusKind::RelativeTarget:
        return english
                   ? "The target folder " + Quoted(status.typed, english) +
                         " is no full path: start it with / or ~/, or choose it with \u201c...\u201d."
                   : "Der Zielordner " + Quoted(status.typed, english) +
                         " ist kein voller Pfad: bitte mit / oder ~/ beginnen oder mit \u201e...\u201c w\u00e4hlen.";
    case GalleryStatusKind::NoHomeFolder:
        return english ? "The home folder (~) is not known; please give the full path of the target folder."
                       : "Der pers\u00f6nliche Ordner (~) ist nicht bekannt; bitte den vollen Pfad des "
                         "Zielordners angeben.";
    case GalleryStatusKind::PictureFolder:
        return english ? "The gallery writes into the pictures' own folder " + Quoted(status.folder, english) +
                             "; the originals stay untouched."
                       : "Die Galerie schreibt in den Ordner der Bilder " + Quoted(status.folder, english) +
                             "; die Originale bleiben unber\u00fchrt.";
    case GalleryStatusKind::BrowserFailed:
        return english
                   ? "No browser could be started for " + Quoted(IndexPage(status.folder), english) + "."
                   : "F\u00fcr " + Quoted(IndexPage(status.folder), english) + " lie\u00df sich kein Browser starten.";
    }
    // Each kind above returns by itself. As the switch has no default, a compiler can warn when a
    // new kind lacks its case; a value outside the enumeration ends here as an empty line.
    return {};
}

std::string GalleryStatusTooltip(const AppState& state)
{
    const GalleryStatus& status = state.galleryStatus;
    const bool english = IsEnglish(state);
    if (status.kind != GalleryStatusKind::Result)
        return GalleryStatusText(state);
    std::string tooltip;
    // The bare path of the page, without quotation marks. It does not pass through Quoted, so it
    // has to be made UTF-8 here.
    if (status.result.stop == gallery::StopReason::None)
        tooltip = gallery::TextAsUtf8(IndexPage(status.folder));
    else
        tooltip = GalleryStatusText(state);
    // Added after a finished and a stopped run alike; with no details, the heading is dropped too.
    const std::string leftOut = gallery::LeftOutDetails(status.result, LanguageOf(state));
    if (!leftOut.empty())
        tooltip += (english ? "\n\nLeft out:\n" : "\n\nNicht aufgenommen:\n") + leftOut;
    return tooltip;
}

std::string GalleryOpenCaption(const AppState& state)
{
    // This text belongs to the file LoadUiTexts read last, so the loaded texts and state.language
    // have to change together.
    if (!state.galleryOpenCaption.empty())
        return state.galleryOpenCaption;
    return IsEnglish(state) ? "Open gallery" : "Galerie \u00f6ffnen";
}

void ShowGalleryStatus(Program& program)
{
    const AppState& state = program.state;
    platform::GadgetToolkit& gadgets = program.gadgets;
    gadgets.SetText(gadget::kGalleryStatus, GalleryStatusText(state));
    gadgets.SetTooltip(gadget::kGalleryStatus, GalleryStatusTooltip(state));
    gadgets.SetText(gadget::kGalleryOpenButton, GalleryOpenCaption(state));
    // Follows galleryMadeIn, not the status kind, so a later run that is going or has failed does
    // not by itself disable the way to the earlier gallery.
    gadgets.SetEnabled(gadget::kGalleryOpenButton, !state.galleryMadeIn.empty());
    const bool english = IsEnglish(state);
    gadgets.SetTooltip(gadget::kGalleryOpenButton, state.galleryMadeIn.empty()
                                                       ? std::string()
                                                       : (english ? "Opens " : "\u00d6ffnet ") +
                                                             Quoted(IndexPage(state.galleryMadeIn), english) +
                                                             (english ? " in the browser" : " im Browser"));
}

}  // namespace app
