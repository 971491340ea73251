#pragma once

#include "db/audiosample.h"

#include <QList>
#include <QString>
#include <QWidget>

class QEvent;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The column of imported audio files on the training screen: a scrollable
// list with one highlighted entry and the "Import file" / "Clear files"
// buttons. It only shows what it is given and reports clicks; loading and
// storing files is the caller's business.
class FileListWidget : public QWidget {
    Q_OBJECT
public:
    explicit FileListWidget(QWidget* parent = nullptr);

    // Builds the visible column; call once. The caller owns the result.
    QWidget* createWidget();

    bool eventFilter(QObject* obj, QEvent* event) override;

    // Highlights the entry of filePath without announcing it; with no such
    // entry nothing stays highlighted. Lets the caller undo a selection that
    // it could not honour.
    void setSelectedFilePath(const QString& filePath);

signals:
    void didSelectAudioFile(QString filePath);
    void didPushImportFileButton();
    void didPushClearFileButton();

public slots:
    void populateList(QList<AudioSample> files);
    void clearList();
    QString getSelectedFilePath();

private:
    void replaceListContainer();
    void highlight(QLabel* label);

    QScrollArea* scrollArea = nullptr;
    QVBoxLayout* listLayout = nullptr;
    QWidget* listContainer = nullptr;
    QList<QLabel*> fileLabels;
    QLabel* selectedLabel = nullptr;
};
