// The toolkit's own modal dialogs, opened for real offscreen: look at one while it is up, then
// cancel it.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Runs `open`, which opens a modal dialog; once that dialog is up, `inspect` looks at it, and the
// dialog is then cancelled. A dialog that opens over it meanwhile is cancelled too and fails the test.
inline void WhileOpen(const std::function<void()>& open, const std::function<void(QDialog&)>& inspect)
{
    QDialog* inspected = nullptr;
    // A timer never fires again while its own handler runs: the watch over the dialogs that come up
    // during the inspection is a timer of its own.
    QTimer others;
    QObject::connect(&others, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog != inspected && dialog->isVisible()) {
            ADD_FAILURE() << "another dialog came up: " << dialog->windowTitle().toStdString();
            dialog->reject();
        }
    });
    QTimer first;
    QObject::connect(&first, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || inspected)
            return;
        inspected = dialog;
        others.start(5);
        inspect(*dialog);
        others.stop();
        if (dialog->isVisible())
            dialog->reject();
    });
    first.start(5);
    open();
    EXPECT_NE(inspected, nullptr) << "no dialog came up";
}

inline QString NameBox(QDialog& dialog)
{
    const auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    return box ? box->text() : QStringLiteral("<no name box>");
}

// The texts of the toolkit's own making in each dialog: the file dialog's "Look in" label, the
// colour dialog's title and the Cancel buttons.
inline std::string DialogTexts(QDialog& dialog)
{
    std::string texts = dialog.windowTitle().toStdString();
    if (const auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel")))
        texts += " | " + lookIn->text().toStdString();
    for (const QDialogButtonBox* buttons : dialog.findChildren<QDialogButtonBox*>()) {
        if (const QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel))
            texts += " | " + cancel->text().toStdString();
    }
    return texts;
}
