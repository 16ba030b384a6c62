#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;

namespace tessaly::order::ui {

// The second login dialog, created hidden at start-up and never shown. Its creation opens the settings entry
// "Tessaly"/"Tessaly" (creating it when absent) and reads "SavedID" into its own boxes; nothing reads them.
class TFormLogin : public QDialog {
    Q_OBJECT
   public:
    explicit TFormLogin(QWidget* parent = nullptr);
    ~TFormLogin() override;

    [[nodiscard]] QString savedIdShown() const;
    [[nodiscard]] bool saveTicked() const;

    static constexpr char kOrganization[] = "Tessaly";
    static constexpr char kApplication[] = "Tessaly";
    static constexpr char kSavedIdValue[] = "SavedID";

   private:
    void FormCreate();

    QLineEdit* edtID = nullptr;
    QLineEdit* edtPW = nullptr;
    QCheckBox* cbSave = nullptr;
};

}  // namespace tessaly::order::ui
