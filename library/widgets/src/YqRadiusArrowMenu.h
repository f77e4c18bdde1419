#pragma once

#include "YqRadiusArrowBubble.h"

#include <string>

class QVBoxLayout;

// A bubble holding a column of item buttons; a click closes the menu and
// then reports the item's user data.
// std::string is registered by name at run time (see the constructor), not
// declared here: programs commonly declare that meta type themselves, and a
// second declaration in their sources would not compile.
class YQQKIT_API YqRadiusArrowMenu : public YqRadiusArrowBubble {
    Q_OBJECT

public:
    YqRadiusArrowMenu(QWidget *parent, const QString &itemObjectName, int margin);

    void AddItem(const QString &text, int height, int userData);
    virtual void Show(const QPoint &pos, const QSize &size);

signals:
    void sigTriggered(int nSigType, std::string strName = std::string(), std::string strData = std::string());
    void sigClose();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void OnItemClicked();

    QVBoxLayout *m_pLayout = nullptr;
    int m_nMargin;
    QString m_itemObjectName;
};
