#pragma once

#include <QComboBox>

// A combo box that gives up the keyboard focus when its list closes, so that
// keys pressed afterwards do not silently change the choice.
class CustomComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CustomComboBox(QWidget* parent = nullptr);

    void showPopup() override;
    void hidePopup() override;
};
