#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

class ConnectorSearchField;
class ConnectorsSectionModel;
class QLabel;
class QPushButton;
class QVBoxLayout;
struct Connector;

// The Connectors section as Mission Control's list shows it: a header with the health counts, the
// search (from two connectors on), the failing servers, a status line, one row per connector and
// the add row. A plain column: whoever hosts it scrolls it. Each time it is shown it loads the
// list and asks for health. Renders its model and forwards input; opens the add sheet while the
// model says adding.
class ConnectorsSectionView : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectorsSectionView(ConnectorsSectionModel* model, QWidget* parent = nullptr);

    ConnectorsSectionModel* model() const { return m_model; }
    ConnectorSearchField* searchField() const { return m_search; }
    QPushButton* addButton() const { return m_add; }
    // The add sheet while it is open.
    QDialog* sheet() const { return m_sheet; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void render();
    void renderHeader();
    void renderRows();
    void showSheet(bool shown);
    QWidget* connectorRow(const Connector& connector);
    QWidget* failingBlock();
    QPushButton* signInButton(const QString& name, bool plain, QWidget* parent);

    ConnectorsSectionModel* m_model;
    QVBoxLayout* m_layout = nullptr;
    QPushButton* m_header = nullptr;
    QLabel* m_connected = nullptr;
    QLabel* m_failing = nullptr;
    QWidget* m_searchRow = nullptr;
    ConnectorSearchField* m_search = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QPushButton* m_add = nullptr;
    QPointer<QDialog> m_sheet;
};
