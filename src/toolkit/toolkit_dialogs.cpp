#include "toolkit/dialogs.h"
#include "toolkit/qt/text_codec.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>

namespace platform {
namespace {

QWidget* DialogParent()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isVisible() && window->isWindow())
            return window;
    }
    return nullptr;
}

bool HasWildcards(const QString& name) { return name.contains(u'*') || name.contains(u'?'); }

// "label|pattern|label|pattern": the labels and their patterns. A list without "|" is one label
// whose patterns come from the wildcards of the initial name.
QStringList NameFilters(const FileDialogRequest& request)
{
    const QString initial = ToDisplayText(request.initialName);
    QString initialPatterns;
    if (HasWildcards(initial))
        initialPatterns = initial.mid(initial.lastIndexOf(u'/') + 1);
    const QStringList parts = ToDisplayText(request.typeList).split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QString patterns = i + 1 < parts.size() ? parts[i + 1] : initialPatterns;
        patterns.replace(u';', u' ');
        if (patterns.isEmpty())
            patterns = QStringLiteral("*");
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return filters;
}

// The toolkit's file dialog takes a name with wildcards for a file that is not there. As the
// program's users know it from their system, wildcards typed into the name box filter the listing
// instead, with a folder part before them opened first; the box keeps the wildcards.
class FileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        auto* nameBox = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* listing = findChild<QFileSystemModel*>();
        const QString typed = nameBox ? nameBox->text().trimmed() : QString();
        if (!listing || !HasWildcards(typed) || typed.contains(u'"')) {
            QFileDialog::accept();
            return;
        }
        const qsizetype folderEnd = typed.lastIndexOf(u'/');
        const QString patterns = typed.mid(folderEnd + 1);
        if (folderEnd >= 0)
            setDirectory(directory().absoluteFilePath(typed.left(folderEnd + 1)));
        listing->setNameFilters(patterns.split(u';', Qt::SkipEmptyParts));
        nameBox->setText(patterns);
    }
};

class ToolkitDialogs final : public SystemDialogs {
public:
    std::vector<std::string> ChooseFiles(const FileDialogRequest& request) override
    {
        if (ending_)
            return {};
        FileDialog dialog(DialogParent(), ToDisplayText(request.title));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode((request.flags & kSeveralFiles) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        // Patterns match without regard to letter case: IMG_0001.JPG is a JPEG.
        dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
        const QStringList filters = NameFilters(request);
        dialog.setNameFilters(filters);
        if (request.typeIndex >= 0 && request.typeIndex < filters.size())
            dialog.selectNameFilter(filters[request.typeIndex]);
        const QString initial = ToDisplayText(request.initialName);
        const qsizetype folderEnd = initial.lastIndexOf(u'/');
        if (folderEnd >= 0)
            dialog.setDirectory(initial.left(folderEnd + 1));
        // The name box starts with the initial name as it was given, wildcards and all.
        if (!initial.isEmpty())
            dialog.selectFile(initial.mid(folderEnd + 1));
        if (dialog.exec() != QDialog::Accepted)
            return {};
        std::vector<std::string> paths;
        for (const QString& path : dialog.selectedFiles())
            paths.push_back(FromDisplayText(path));
        return paths;
    }

    std::string ChooseFolder(const std::string& title, const std::string& initialPath) override
    {
        if (ending_)
            return {};
        const QString folder =
            QFileDialog::getExistingDirectory(DialogParent(), ToDisplayText(title), ToDisplayText(initialPath),
                                              QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        return FromDisplayText(folder);
    }

    ColourValue ChooseColour(ColourValue initial) override
    {
        if (ending_)
            return -1;
        const QColor chosen = QColorDialog::getColor(QColor(RedOf(initial), GreenOf(initial), BlueOf(initial)),
                                                     DialogParent(), QString(), QColorDialog::DontUseNativeDialog);
        if (!chosen.isValid())
            return -1;
        return MakeColour(chosen.red(), chosen.green(), chosen.blue());
    }

    void ShowMessage(const std::string& title, const std::string& text, int) override
    {
        if (ending_)
            return;
        QMessageBox box(QMessageBox::NoIcon, ToDisplayText(title), ToDisplayText(text), QMessageBox::Ok,
                        DialogParent());
        box.exec();
    }

    // Every modal window open now is one of these dialogs (or a window that one of them opened):
    // each is rejected, as its Cancel button would, and its modal loop returns.
    void CancelAll() override
    {
        ending_ = true;
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            if (!window->isVisible() || !window->isModal())
                continue;
            if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->reject();
            else
                window->close();
        }
    }

private:
    bool ending_ = false;
};

}  // namespace

std::unique_ptr<SystemDialogs> MakeToolkitDialogs() { return std::make_unique<ToolkitDialogs>(); }

}  // namespace platform
