#pragma once

#include <QPoint>
#include <QStringList>

class QListView;
class QWidget;

// Reads and clicks the statistics screen's session list found below a widget,
// as a person sees it: one entry per row, a title line over a duration line.
class SessionListUser {
public:
    explicit SessionListUser(QWidget* root);

    QListView* view() const;
    int entryCount() const;
    QString title(int entry) const;
    QString duration(int entry) const;
    QStringList titles() const;
    // Title and duration of every entry, top to bottom.
    QStringList lines() const;
    bool isHighlighted(int entry) const;

    // Scroll the entry into sight and click the middle of a line.
    void clickTitle(int entry) const;
    void clickDuration(int entry) const;
    // In viewport coordinates; the entry is scrolled into sight first.
    QPoint titleCentre(int entry) const;
    QPoint durationCentre(int entry) const;

private:
    QWidget* root;
};
