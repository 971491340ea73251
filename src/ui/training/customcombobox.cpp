/*
 * Drops keyboard focus as its list closes; opening is unchanged.
 */
#include "ui/training/customcombobox.h"

CustomComboBox::CustomComboBox(QWidget* parent)
    : QComboBox(parent)
{
}

void CustomComboBox::showPopup()
{
    QComboBox::showPopup();
}

void CustomComboBox::hidePopup()
{
    clearFocus();
    QComboBox::hidePopup();
}
