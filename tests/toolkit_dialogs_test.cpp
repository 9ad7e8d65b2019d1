// The toolkit's own dialogs as the user meets them.
#include "toolkit/dialogs.h"

#include "modal_dialogs.h"
#include "temp_folder.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>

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

// Wildcards typed into the name box, with a folder before them or not, filter the listing; the
// dialog stays open and says nothing of a missing file.
TEST(ToolkitDialogs, WildcardsTypedIntoTheNameBoxFilterTheListing)
{
    TempFolder pictures;
    std::filesystem::create_directory(pictures / "sub");
    struct Case {
        const char* name;
        std::string typed;
        std::string folder;
        QStringList filters;
    };
    const Case cases[] = {
        {"patterns", "*.png", pictures.Path(), {"*.png"}},
        {"several patterns", "*.jpg;*.bmp", pictures.Path(), {"*.jpg", "*.bmp"}},
        {"a folder and a pattern", pictures / "sub/*.bmp", pictures / "sub", {"*.bmp"}},
    };
    const std::unique_ptr<platform::SystemDialogs> dialogs = platform::MakeToolkitDialogs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::FileDialogRequest request{"Bilder", pictures / "*.jpg;*.bmp;*.png", "Jpeg,Bitmap und Png", 0,
                                                  platform::kSeveralFiles};
        WhileOpen([&] { EXPECT_TRUE(dialogs->ChooseFiles(request).empty()); },
                  [&](QDialog& dialog) {
                      auto& fileDialog = static_cast<QFileDialog&>(dialog);
                      auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                      ASSERT_NE(nameBox, nullptr);
                      nameBox->setText(QString::fromStdString(c.typed));
                      QTest::keyClick(nameBox, Qt::Key_Return);
                      EXPECT_TRUE(dialog.isVisible());
                      EXPECT_EQ(fileDialog.directory().absolutePath().toStdString(), c.folder);
                      const auto* listing = dialog.findChild<QFileSystemModel*>();
                      ASSERT_NE(listing, nullptr);
                      EXPECT_EQ(listing->nameFilters(), c.filters);
                      EXPECT_EQ(nameBox->text().toStdString(), c.typed.substr(c.typed.rfind('/') + 1));
                  });
    }
}

}  // namespace
