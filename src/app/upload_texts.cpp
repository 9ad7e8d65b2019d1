/*
 * Words the upload tab in German or English from the program's state. The captions of both
 * languages are loaded into that state, from files or built-in words; the other functions take
 * language, status and run from it at each call. The functions returning strings change nothing,
 * and the two Show functions put their results on the gadgets. ShowUploadTexts covers the whole
 * tab and ends in ShowUploadStatus, which can also be called alone when only the status has
 * changed.
 */
#include "app/upload_texts.h"

#include "app/numbers.h"
#include "toolkit/gadget_toolkit.h"
#include "upload/address.h"

#include <array>
#include <cstdio>

namespace app {
namespace {

// The position is the link to the key: index 0 is the fallback for Upload1, index 3 for Upload4.
// Both languages have to keep the same order.
constexpr std::array<const char*, kUploadCaptionCount> kGermanCaptions = {"Server-Adresse", "Öffentliche Adresse",
                                                                          "SSH-Schlüssel", "Passwort"};
constexpr std::array<const char*, kUploadCaptionCount> kEnglishCaptions = {"Server address", "Public address",
                                                                           "SSH key", "Password"};
constexpr std::array<LabelGadget, kUploadCaptionCount> kLabels = {
    {upload_label::kAddress, upload_label::kPublicAddress, upload_label::kKey, upload_label::kPassword}};

// The fallback works caption by caption: a file with only Upload2 filled in changes that one and
// leaves three built-in. An empty value counts as a missing one, so a caption cannot be blanked
// through the file. When the file does not open, nothing is read from it and Close is not called.
void ReadCaptions(Program& program, const std::string& fileName,
                  const std::array<const char*, kUploadCaptionCount>& builtIn,
                  std::array<std::string, kUploadCaptionCount>& captions)
{
    const bool opened = program.preferences.Open(fileName);
    for (int at = 0; at < kUploadCaptionCount; ++at) {
        const std::size_t index = static_cast<std::size_t>(at);
        captions[index] = opened ? program.preferences.ReadText("Upload" + std::to_string(at + 1), "") : "";
        if (captions[index].empty())
            captions[index] = builtIn[index];
    }
    if (opened)
        program.preferences.Close();
}

// Counts in decimal megabytes with one place, so 1234567 bytes give "1.2". The largest 64-bit
// count needs 15 characters, well within the buffer. The decimal separator is that of the C
// locale.
std::string Megabytes(std::int64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
    return text;
}

struct ReasonWords {
    upload::StopReason reason;
    const char* german;
    const char* english;
};

// None has no row, as UploadResultText words success itself. The HostKey row is for a changed key
// only; an unknown one is dealt with before the table is searched. A reason without a row would
// give an empty text.
constexpr std::array<ReasonWords, 11> kReasons = {{
    {upload::StopReason::Cancelled, "Hochladen abgebrochen", "Upload cancelled"},
    {upload::StopReason::Auth, "Anmeldung abgelehnt: Benutzer, Schlüssel oder Passwort prüfen",
     "Login refused: check the user, key or password"},
    {upload::StopReason::HostKey, "Der Schlüssel des Servers hat sich geändert; nichts hochgeladen",
     "The server's key has changed; nothing uploaded"},
    {upload::StopReason::Tls, "Dem Zertifikat des Servers wird nicht vertraut; nichts hochgeladen",
     "The server's certificate is not trusted; nothing uploaded"},
    {upload::StopReason::Connect, "Keine Verbindung zum Server", "Cannot connect to the server"},
    {upload::StopReason::Clash, "Auf dem Server liegen fremde Dateien unter den Namen der Galerie; nichts hochgeladen",
     "The server holds files of others under the gallery's names; nothing uploaded"},
    {upload::StopReason::RemoteFull, "Der Speicher auf dem Server ist voll", "The server's storage is full"},
    {upload::StopReason::WriteFailed, "Der Server hat das Schreiben verweigert", "The server refused the write"},
    {upload::StopReason::Timeout, "Der Server antwortet nicht mehr", "The server stopped answering"},
    {upload::StopReason::BadUrl, "Die Server-Adresse ist ungültig (sftp://, ftps:// oder davs://)",
     "The server address is not valid (sftp://, ftps:// or davs://)"},
    {upload::StopReason::NoGallery, "Im Zielordner ist keine fertige Galerie: zuerst die Galerie erstellen",
     "The target folder holds no finished gallery: create the gallery first"},
}};

std::string Quoted(const std::string& text, bool english)
{
    return english ? "\u201c" + text + "\u201d" : "\u201e" + text + "\u201c";
}

}  // namespace

// Both languages are loaded at once, so a language switch needs no file. The calls share one
// preferences object, and each closes its file before the next opens another.
void LoadUploadCaptions(Program& program)
{
    ReadCaptions(program, "deutsch.dat", kGermanCaptions, program.state.uploadCaptionsGerman);
    ReadCaptions(program, "english.dat", kEnglishCaptions, program.state.uploadCaptionsEnglish);
}

void ShowUploadTexts(Program& program)
{
    const bool english = program.state.language == "english";
    // The labels show pictures rather than text, so a change of language exchanges their image
    // handles.
    for (const LabelGadget& label : kLabels)
        program.gadgets.SetImage(label.gadget,
                                 program.images.Handle(english ? image::EnglishUploadLabel(label.caption)
                                                               : image::GermanUploadLabel(label.caption)));
    program.gadgets.SetText(gadget::kUploadButton, UploadButtonCaption(program.state));
    ShowUploadStatus(program);
}

std::string UploadStatusText(const AppState& state)
{
    const bool english = state.language == "english";
    const UploadStatus& status = state.uploadStatus;
    switch (status.kind) {
    case UploadStatusKind::Empty:
        return {};
    case UploadStatusKind::Progress:
        return UploadProgressText(status.progress, status.seconds, english);
    case UploadStatusKind::Result: {
        std::string text = UploadResultText(status.result, english);
        // The note on the public address is added only to a successful upload. An empty address
        // counts as none given and brings no note.
        if (status.result.stop == upload::StopReason::None && !status.address.empty() &&
            !upload::ParsePublicAddress(status.address))
            text += english ? "; the public address is not valid (http:// or https://)"
                            : "; die \u00f6ffentliche Adresse ist ung\u00fcltig (http:// oder https://)";
        return text;
    }
    case UploadStatusKind::NoGallery:
        // Without a folder there is no name to quote, so this case has a sentence of its own.
        if (status.folder.empty())
            return english ? "No target folder yet: first create the gallery on \u201cCreate gallery\u201d."
                           : "Noch kein Zielordner: zuerst auf \u201eGallery-Erstellen\u201c die Galerie erstellen.";
        return english ? "There is no gallery in " + Quoted(status.folder, true) +
                             " yet: first create it on \u201cCreate gallery\u201d."
                       : "In " + Quoted(status.folder, false) +
                             " ist noch keine Galerie: zuerst auf \u201eGallery-Erstellen\u201c die Galerie erstellen.";
    case UploadStatusKind::BrowserFailed:
        return english ? "No browser could be started for " + Quoted(status.address, true) + "."
                       : "F\u00fcr " + Quoted(status.address, false) + " lie\u00df sich kein Browser starten.";
    }
    return {};
}

// Leaves the upload button's caption alone; ShowUploadTexts sets that.
void ShowUploadStatus(Program& program)
{
    const AppState& state = program.state;
    const bool english = state.language == "english";
    platform::GadgetToolkit& gadgets = program.gadgets;
    const std::string text = UploadStatusText(state);
    gadgets.SetText(gadget::kUploadStatus, text);
    gadgets.SetTooltip(gadget::kUploadStatus, text);
    gadgets.SetText(gadget::kUploadOpenButton, english ? "Open online" : "Online \u00f6ffnen");
    // The button depends on uploadPublished alone, not on the status kind, so it can stay enabled
    // while the line reports something else. When it is disabled, the empty tooltip replaces the
    // former one.
    gadgets.SetEnabled(gadget::kUploadOpenButton, !state.uploadPublished.empty());
    gadgets.SetTooltip(gadget::kUploadOpenButton, state.uploadPublished.empty()
                                                      ? std::string()
                                                      : (english ? "Opens " : "\u00d6ffnet ") +
                                                            Quoted(state.uploadPublished, english) +
                                                            (english ? " in the browser" : " im Browser"));
}

// The run is asked at the moment of the call, so the caption has to be set again after a run
// starts or ends.
std::string UploadButtonCaption(const AppState& state)
{
    const bool english = state.language == "english";
    if (state.uploadRun.Running())
        return english ? "Cancel" : "Abbrechen";
    return english ? "Upload" : "Hochladen";
}

std::string UploadProgressText(const upload::UploadProgress& progress, double seconds, bool english)
{
    std::string text = std::to_string(progress.filesDone) + (english ? " of " : " von ") +
                       std::to_string(progress.filesTotal) + (english ? " files, " : " Dateien, ") +
                       Megabytes(progress.bytesDone) + (english ? " of " : " von ") + Megabytes(progress.bytesTotal) +
                       " MB";
    // bytesDone above zero keeps the division below defined. The last condition drops the estimate
    // once no bytes are left.
    if (seconds >= 1 && progress.bytesDone > 0 && progress.bytesTotal > progress.bytesDone) {
        // Assumes the average rate so far continues: 2.5 of 10 MB after 5 seconds gives 5 * 7.5 /
        // 2.5 = 15 seconds left. Adding 0.5 before the cast rounds to the nearest second, as the
        // value is positive here.
        const double left = seconds * static_cast<double>(progress.bytesTotal - progress.bytesDone) /
                            static_cast<double>(progress.bytesDone);
        text += (english ? ", " : ", noch ") + std::to_string(static_cast<long long>(left + 0.5)) +
                (english ? " s left" : " s");
    }
    return text;
}

std::string UploadResultText(const upload::UploadResult& result, bool english)
{
    if (result.stop == upload::StopReason::None) {
        return (english ? "Upload complete: " : "Hochgeladen: ") + std::to_string(result.uploaded) +
               (english ? " files sent, " : " Dateien gesendet, ") + std::to_string(result.reused) +
               (english ? " unchanged, " : " unverändert, ") + std::to_string(result.removed) +
               (english ? " removed" : " entfernt");
    }
    // Has to come before the table search, whose words for HostKey say that the key has changed.
    if (result.stop == upload::StopReason::HostKey && !result.hostKeyChanged) {
        return (english ? "Unknown server key " : "Unbekannter Server-Schlüssel ") + result.hostKey +
               (english ? ": press Upload again to trust it" : ": zum Vertrauen noch einmal Hochladen drücken");
    }
    std::string text;
    for (const ReasonWords& words : kReasons)
        if (words.reason == result.stop)
            text = english ? words.english : words.german;
    // Names the first clash only, with dots for the rest: "a.html" alone gives " (a.html)", with a
    // second file " (a.html, ...)". The check for an empty list has to precede front().
    if (result.stop == upload::StopReason::Clash && !result.clashes.empty())
        text += " (" + result.clashes.front() + (result.clashes.size() > 1 ? ", ...)" : ")");
    return text;
}

}  // namespace app
