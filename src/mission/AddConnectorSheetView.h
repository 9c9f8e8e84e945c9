#pragma once

#include <QList>
#include <QWidget>

class AddConnectorSheetModel;
class ConnectorSearchField;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
struct ConnectorOffer;

// The add-connector sheet's content: title, hint, error line, search, the three lists, the name and
// address fields and the two buttons. Renders its model and forwards input; it holds no state of
// its own, so it is rebuilt freely (the list on every change, the look on every theme change).
class AddConnectorSheetView : public QWidget
{
    Q_OBJECT
public:
    explicit AddConnectorSheetView(AddConnectorSheetModel* model, QWidget* parent = nullptr);

    // Opens the sheet window-modally over parent: 440 × 560, Escape cancels, Return adds. The
    // dialog owns model from then on and is deleted once closed; the model asks for the catalogue
    // each time the sheet is shown.
    static QDialog* open(AddConnectorSheetModel* model, QWidget* parent);

    AddConnectorSheetModel* model() const { return m_model; }
    ConnectorSearchField* searchField() const { return m_search; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* urlField() const { return m_url; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* errorLabel() const { return m_error; }
    // The list's section headings and rows, in order, for tests.
    QWidget* list() const { return m_list; }

Q_SIGNALS:
    void cancelRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void renderList();
    void renderForm();
    QWidget* offerButton(const ConnectorOffer& offer, const QString& detail, const QString& tag, bool app);

    AddConnectorSheetModel* m_model;
    QVBoxLayout* m_layout = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_error = nullptr;
    ConnectorSearchField* m_search = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_url = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_add = nullptr;
};
