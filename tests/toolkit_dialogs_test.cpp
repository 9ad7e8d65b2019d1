// The toolkit's own dialogs as the user meets them.
#include "platform/dialogs.h"

#include "modal_dialogs.h"

#include <QFileDialog>

#include <memory>

namespace {

TEST(ToolkitDialogs, FileDialogNameBoxStartsWithTheInitialName)
{
    struct Case {
        const char* name;
        const char* initialName;
        const char* nameBox;
        const char* typeBox;  // the type without patterns of its own takes the name's wildcards
    };
    const Case cases[] = {
        {"wildcards", "*.jpg;*.bmp;*.png", "*.jpg;*.bmp;*.png", "Jpeg,Bitmap und Png (*.jpg *.bmp *.png)"},
        {"wildcards after a folder", "/tmp/*.jpg;*.bmp;*.png", "*.jpg;*.bmp;*.png",
         "Jpeg,Bitmap und Png (*.jpg *.bmp *.png)"},
        {"a file name", "urlaub.jpg", "urlaub.jpg", "Jpeg,Bitmap und Png (*)"},
        {"nothing", "", "", "Jpeg,Bitmap und Png (*)"},
    };
    const std::unique_ptr<platform::SystemDialogs> dialogs = platform::MakeToolkitDialogs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::FileDialogRequest request{"Wählen Sie einige Dateien aus", c.initialName, "Jpeg,Bitmap und Png",
                                                  0, platform::kSeveralFiles};
        WhileOpen([&] { EXPECT_TRUE(dialogs->ChooseFiles(request).empty()); },
                  [&](QDialog& dialog) {
                      EXPECT_EQ(NameBox(dialog).toStdString(), c.nameBox);
                      auto& fileDialog = static_cast<QFileDialog&>(dialog);
                      EXPECT_EQ(fileDialog.selectedNameFilter().toStdString(), c.typeBox);
                  });
    }
}

}  // namespace
