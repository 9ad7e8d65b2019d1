// The language switch of the two flag buttons: reloads the interface texts of the language (every
// time, also when it is already shown) and puts them on the tabs and list columns, swaps the label
// pictures, the picture-button faces and the placement entries, and says the gallery's status line
// and its buttons again in the new language. Nothing is redrawn: the pictures of both languages
// exist from start-up on. A language file that cannot be opened ends the program before any gadget
// has changed.
#pragma once

#include "app/program.h"

namespace app {

void SwitchToGerman(Program& program);
void SwitchToEnglish(Program& program);

// The toolkit's own texts (the standard dialogs among them) in the language of `language`.
void UseToolkitTextsOfTheLanguage(const Program& program);

}  // namespace app
