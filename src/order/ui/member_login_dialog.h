#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <QDialog>
#include <QString>

#include "order/net/service_address.h"
#include "order/web/http_client.h"

class QCheckBox;
class QFrame;
class QLineEdit;
class QPushButton;

namespace tessaly::order::ui {

// The member login dialog. It ends with OK after a member login the web server accepted (the trimmed id) or a
// guest order ("guest"), and with Cancel on Escape or the close box. It remembers the last member id in the
// saved-id file when "ID저장" is ticked.
//
// While the login request runs on a worker, the dialog keeps painting but ignores every key, click and close,
// so a second request cannot start.
//
// The controls carry object names for tests and accessibility tools: idEdit, passwordEdit, saveIdCheck,
// loginButton, guestButton.
class MemberLoginDialog : public QDialog {
    Q_OBJECT
   public:
    MemberLoginDialog(net::ServerAddress webServer, std::filesystem::path savedIdFile, QWidget* parent = nullptr);
    ~MemberLoginDialog() override;

    // The result, read after OK: the member id or "guest".
    [[nodiscard]] QString userId() const { return mUserId; }
    // The dialog's own web client, so its time-out can be set.
    [[nodiscard]] web::HttpClient& loginClient() { return mLoginClient; }

    // Fills the id box from the saved-id file before showing. A saved-id file that exists but cannot be read
    // throws from here, so the dialog is not shown and the caller gets the failure.
    int exec() override;

    // The message of a login the server did not accept.
    static const QString kWrongLoginMessage;

   public slots:
    void onLoginClicked();
    void onGuestClicked();

   protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

   private:
    // The panel of the id and password boxes, their labels and the save box, in a grid.
    QFrame* createFieldsPanel();
    // The saved id, if any, into the id box (the focus then starts in the password box).
    void fillSavedId();
    [[nodiscard]] bool checkLogin(const std::string& id, const std::string& password);

    QLineEdit* mIdEdit = nullptr;
    QLineEdit* mPasswordEdit = nullptr;
    QCheckBox* mSaveIdCheck = nullptr;
    QPushButton* mLoginButton = nullptr;
    QPushButton* mGuestButton = nullptr;

    QString mUserId;
    std::filesystem::path mSavedIdFile;
    web::HttpClient mLoginClient;
    bool mShownOnce = false;
};

// Shows a fresh login dialog modally: the user id after OK, nothing after Cancel. A saved-id file that exists but
// cannot be read throws before the dialog shows.
[[nodiscard]] std::optional<QString> runMemberLogin(net::ServerAddress webServer,
                                                    std::filesystem::path savedIdFile,
                                                    QWidget* parent);

}  // namespace tessaly::order::ui
