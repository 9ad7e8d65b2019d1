/*
 * Turns a settings status into one line of German or English and puts it on the window.
 * SettingsStatusText picks the sentence by the status's kind and hands two kinds on: a file that
 * was read goes to ReadText, a refused one to RefusalText. Nothing is kept between calls;
 * ShowSettingsStatus takes status and language from the program's state, so a change of either
 * shows once it is called again.
 */
#include "app/settings_texts.h"

#include "app/numbers.h"
#include "gallery/layout.h"
#include "toolkit/gadget_toolkit.h"

namespace app {

namespace {

using platform::SettingsRead;

// U+201C closes a German quotation but opens an English one, so the two languages cannot share a
// pair of marks.
std::string Quoted(const std::string& text, bool english)
{
    const std::string shown = gallery::TextAsUtf8(text);
    return english ? "\u201c" + shown + "\u201d" : "\u201e" + shown + "\u201c";
}

// Read and Absent are no refusals and give an empty text. The other outcomes choose only the
// predicate, which both languages' sentences take right after the file name. A new outcome needs
// its own case, else why stays empty.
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

std::string ReadText(const SettingsStatus& status, bool english)
{
    std::string text = english ? "Settings read from " + Quoted(status.path, english) + "."
                               : "Einstellungen aus " + Quoted(status.path, english) + " gelesen.";
    // Each count adds its own sentence, leading space included, only when above zero: gone 2 and
    // refused 0 append " 2 of the remembered pictures are gone and were left out." and nothing
    // more.
    if (status.gone > 0) {
        text += ' ';
        text += std::to_string(status.gone);
        text += english ? " of the remembered pictures are gone and were left out."
                        : " der gemerkten Bilder fehlen und wurden ausgelassen.";
    }
    if (status.refused > 0) {
        text += ' ';
        text += std::to_string(status.refused);
        text += english ? " values out of range: their defaults stand."
                        : " Werte au\u00dferhalb ihres Bereichs: dort gelten die Vorgaben.";
    }
    return text;
}

}  // namespace

std::string SettingsStatusText(const SettingsStatus& status, bool english)
{
    const std::string file = Quoted(status.path, english);
    switch (status.kind) {
    case SettingsStatusKind::Empty:
        return {};
    case SettingsStatusKind::KeptIn:
        return english ? "The settings are kept in " + file + "." : "Die Einstellungen werden in " + file + " gemerkt.";
    case SettingsStatusKind::Read:
        return ReadText(status, english);
    case SettingsStatusKind::Refused:
        return RefusalText(status.refusal, status.path, english);
    case SettingsStatusKind::NoHome:
        return english ? "No home folder is known, so the settings cannot be kept."
                       : "Kein pers\u00f6nlicher Ordner ist bekannt; die Einstellungen lassen sich nicht merken.";
    case SettingsStatusKind::WriteFailed:
        return english ? "The settings could not be written to " + file + "."
                       : "Die Einstellungen lie\u00dfen sich nicht in " + file + " schreiben.";
    case SettingsStatusKind::RemoveFailed:
        return english ? "The settings file " + file + " could not be removed."
                       : "Die Einstellungsdatei " + file + " lie\u00df sich nicht entfernen.";
    }
    // Reached only by a value that is none of the enumerators above. Without a default in the
    // switch, a compiler can warn about a kind that was left out.
    return {};
}

void ShowSettingsStatus(Program& program)
{
    // Every language but "english" gives German. An empty text is set too, which replaces the line
    // and tooltip of an earlier status.
    const std::string text = SettingsStatusText(program.state.settingsStatus, program.state.language == "english");
    program.gadgets.SetText(gadget::kProgramSettingsStatus, text);
    program.gadgets.SetTooltip(gadget::kProgramSettingsStatus, text);
}

}  // namespace app
