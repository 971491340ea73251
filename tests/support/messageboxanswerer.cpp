/*
 * Stands in for a person at QMessageBox prompts. runner() hands the code under test a closure that
 * calls run() for each box. run() records the title, text, icon and buttons and gives the record
 * to the onShow callback. It then presses the button named by the next queued answer, or presses
 * Escape, and appends the record, with the button actually clicked, to shown. Exactly one queued
 * answer is consumed per box.
 */
#include "messageboxanswerer.h"

#include <QAbstractButton>
#include <QTest>

void MessageBoxAnswerer::answerWith(const QStringList& answers)
{
    pendingAnswers = answers;
}

void MessageBoxAnswerer::onShow(std::function<void(const ShownBox&)> callback)
{
    showCallback = std::move(callback);
}

std::function<void(QMessageBox&)> MessageBoxAnswerer::runner()
{
    // The closure captures this, so the answerer must outlive every use of the runner.
    return [this](QMessageBox& box) { run(box); };
}

void MessageBoxAnswerer::run(QMessageBox& box)
{
    ShownBox record{box.windowTitle(), box.text(), box.icon(), {}, {}};
    for (QAbstractButton* button : box.buttons())
        record.buttons.append({button->text(), box.buttonRole(button), box.standardButton(button)});
    if (showCallback)
        showCallback(record);

    const QString answer = pendingAnswers.isEmpty() ? QString() : pendingAnswers.takeFirst();
    QAbstractButton* pressed = nullptr;
    // The loop does not stop at a match, so when several buttons share the text, the last one is
    // pressed.
    for (QAbstractButton* button : box.buttons()) {
        if (!answer.isEmpty() && button->text() == answer)
            pressed = button;
    }
    // An unknown name logs a warning and falls through to Escape.
    if (!answer.isEmpty() && !pressed)
        qWarning("MessageBoxAnswerer: the box has no button \"%s\"", qPrintable(answer));

    if (pressed) {
        pressed->click();
    } else {
        // The box settles its escape button only when shown.
        box.show();
        QTest::keyClick(&box, Qt::Key_Escape);
        box.hide();
    }
    // If Escape clicked no button, clickedButton() is null and the answer stays empty.
    if (box.clickedButton())
        record.answer = box.clickedButton()->text();
    shown.append(record);
}
