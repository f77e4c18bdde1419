#pragma once

#include "YqQKitExport.h"

#include <QMenu>
#include <QPointer>

#include <vector>

// A menu that, once it has sub-menus, closes itself on a press outside itself
// and its sub-menus.
class YQQKIT_API YqMenu : public QMenu {
    Q_OBJECT

public:
    explicit YqMenu(QWidget *parent = nullptr);
    YqMenu(const QString &title, QWidget *parent = nullptr);

    void AddSubMenu(YqMenu *menu);
    QAction *DoPopup(const QPoint &pos);

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool IsInsideMenus(const QPoint &globalPos) const;

    // Not owned; a sub-menu deleted elsewhere drops out.
    std::vector<QPointer<YqMenu>> m_subMenus;
};
