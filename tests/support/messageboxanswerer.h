#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

// Answers message boxes in place of a person and keeps a record of each one.
// Hand run() to the code under test as the function that runs its boxes.
class MessageBoxAnswerer {
public:
    struct Button {
        QString text;
        QMessageBox::ButtonRole role;
        QMessageBox::StandardButton standardButton; // NoButton for a named one
    };
    struct ShownBox {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QList<Button> buttons;
        QString answer; // the text of the button pressed; empty when dismissed
    };

    // Answers the next boxes in order: each entry names the button to press;
    // an empty entry, or no entry left, dismisses the box as Escape would.
    void answerWith(const QStringList& answers);
    // Runs while a box is open, before it is answered.
    void onShow(std::function<void(const ShownBox&)> callback);

    std::function<void(QMessageBox&)> runner();

    QList<ShownBox> shown;

private:
    void run(QMessageBox& box);

    QStringList pendingAnswers;
    std::function<void(const ShownBox&)> showCallback;
};
