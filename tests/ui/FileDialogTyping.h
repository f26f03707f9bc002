// Driving the toolkit's real file dialog from a test: typing into its name field and accepting.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

// Once the real dialog shows, types the text into its name field (key by key over a selected
// text, or set at once) and accepts it; a message box it opens is read into *message* and closed,
// and a dialog still open after accepting is noted (with what its name field then holds, into
// *fieldAfter* when given) and cancelled.
inline void TypeAndAccept(const char* typed, bool keys, std::string& message, bool& openAfterAccept,
                          std::string* fieldAfter = nullptr) {
    QTimer::singleShot(0, [=, &message, &openAfterAccept] {
        auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        auto* edit = box->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        if (keys) {
            edit->setText("previous");
            edit->selectAll();
            for (const char* k = typed; *k; ++k) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(*k)));
                QApplication::sendEvent(edit, &press);
                QApplication::processEvents();
            }
        } else {
            edit->setText(QString::fromUtf8(typed));
        }
        // The refusal is a message box of its own: it is read and closed once it shows.
        QTimer::singleShot(50, [&message] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                message = box->text().toStdString();
                box->reject();
            }
        });
        QMetaObject::invokeMethod(box, "accept");
        openAfterAccept = box->isVisible();
        if (fieldAfter) {
            *fieldAfter = edit->text().toStdString();
        }
        if (openAfterAccept) {
            box->reject();
        }
    });
}
