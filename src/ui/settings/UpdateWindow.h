#pragma once

#include "services/Updates.h"

#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>

namespace qelo::ui::settings {

// What the update window says about a check.
struct UpdateWindowText
{
    QString heading;
    QString body;
    // The release notes of a newer version; empty otherwise or when the feed has none.
    QString notes;
    // The newer version's page; empty when there is nothing to get.
    QUrl link;
};

UpdateWindowText updateWindowText(const services::UpdateCheckResult &result);

// The outcome of an update check: a newer version with its notes and a button to get it, or that this version
// is the newest, or why the check failed.
class UpdateWindow : public QDialog
{
    Q_OBJECT

public:
    // `openUrl` opens the newer version's page in the browser; when it cannot, the window stays and gives the
    // page's address to copy.
    UpdateWindow(const services::UpdateCheckResult &result, std::function<bool(const QUrl &)> openUrl,
                 QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace qelo::ui::settings
