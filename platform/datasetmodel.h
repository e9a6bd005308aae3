#pragma once
// The program's data grid: a table model over a ClientDataSet and the table
// view that shows it. Columns are the dataset's visible fields, in field
// order; each field carries its own title, read-only flag, width and colour,
// as a data-aware grid's columns do. Cells are edited through the model,
// which converts the typed text to the field's type and refuses, with a
// message, what the field cannot hold; a refused text never reaches the
// dataset (nor, therefore, its file).
#include "dataset.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <optional>

class QKeyEvent;
class QStyledItemDelegate;

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(QObject* parent = nullptr);
    ~DataSetModel() override;

    // The model installs itself as the dataset's onChanged listener (and
    // removes itself when replaced or destroyed). Not owned.
    void setDataSet(ClientDataSet* ds);
    ClientDataSet* dataSet() const { return ds_; }

    // ---- column attributes, per field (names without regard to case) ----
    // Every field visible, editable, titled with its name, default width.
    void resetColumns();
    void setFieldVisible(const QString& field, bool visible);
    void setFieldReadOnly(const QString& field, bool readOnly);
    void setFieldTitle(const QString& field, const QString& title);
    void setFieldWidth(const QString& field, int pixels);
    void setFieldColor(const QString& field, const QColor& background);
    bool fieldVisible(const QString& field) const;
    bool fieldReadOnly(const QString& field) const;

    // ---- the same by grid column (visible fields only, counting from 0) --
    int gridColumnCount() const { return static_cast<int>(columns_.size()); }
    int fieldIndexAt(int column) const;            // -1 when out of range
    QString fieldNameAt(int column) const;
    int columnOfField(const QString& field) const; // -1 when hidden or absent
    QString columnTitle(int column) const;
    void setColumnTitle(int column, const QString& title);
    bool columnReadOnly(int column) const;
    void setColumnReadOnly(int column, bool readOnly);
    int columnWidth(int column) const;             // 0 = the grid's default

    // Owner of the messages the model shows (the grid).
    void setMessageOwner(QWidget* owner) { owner_ = owner; }

    // Whole grid read-only (browsing states).
    void setReadOnly(bool readOnly);
    bool readOnly() const { return readOnly_; }

    // Background of a data cell (row counting from 0 over the dataset's
    // visible rows); an invalid colour keeps the grid's own. Text on a
    // coloured cell is black.
    std::function<QColor(int row, int column)> cellColor;

    // ---- current row, kept equal to the dataset's recNo ------------------
    int currentRow() const;         // -1 when empty or inactive
    void setCurrentRow(int row);

    // ---- rows -----------------------------------------------------------
    // Appends an empty row and makes it current. When the current row then
    // moves elsewhere while the new row is still empty, the row is dropped
    // (as a grid cancels an untouched new row).
    bool appendEmptyRow();
    // Deletes the current row after the question "Excluir registro?"; false
    // when the user says no or there is no row.
    bool deleteCurrentRow(QWidget* owner);

    // ---- conversions (also used by other grids and by tests) -------------
    // Money with Brazilian separators, two decimals, or up to four when the
    // third and fourth are not zero ("1.234,56", "0,1235"); null as "".
    static QString displayText(const Value& v, FieldType type);
    // Text offered for editing: money without grouping ("1234,56").
    static QString editText(const Value& v, FieldType type);
    // Converts typed text to a value of the field's type. Money and numbers
    // are read the Brazilian way ("1.234,56", "1234,5", "1234.5"); empty text
    // clears the field. On refusal returns nothing and, in *error, the
    // message "Valor inválido: ..." for the user.
    static std::optional<Value> parseTyped(const QString& text, const FieldDef& def, QString* error);

    // ---- QAbstractTableModel -------------------------------------------
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Re-reads the dataset (structure, rows and position).
    void refresh();

signals:
    void currentRowChanged(int row);
    // Columns were rebuilt (fields hidden or shown, another table loaded).
    void columnsRebuilt();
    // A typed value was refused (the message has already been shown).
    void valueRefused(const QString& message);

private:
    struct ColumnAttr {
        bool visible = true;
        bool readOnly = false;
        std::optional<QString> title;
        int width = 0;
        QColor color;
    };
    void datasetChanged();
    void rebuildColumns();
    ColumnAttr& attr(const QString& field);
    const ColumnAttr* findAttr(const QString& field) const;
    void dropUntouchedNewRow(int leavingRow);

    ClientDataSet* ds_ = nullptr;
    QHash<QString, ColumnAttr> attrs_;   // key: upper-case field name
    std::vector<int> columns_;           // field index per grid column
    QStringList structure_;              // field names seen at the last rebuild
    bool active_ = false;
    int rows_ = 0;
    int lastRecNo_ = 0;
    bool readOnly_ = false;
    bool inOwnChange_ = false;
    int newRow_ = -1;                    // appended row not yet typed in
    QPointer<QWidget> owner_;
};

// The grid: a table view over a DataSetModel with the keys of a data grid
// (typing starts editing, Enter posts, Insert or Down on the last row
// appends, Ctrl+Delete deletes with confirmation) and one place where a
// screen sees every key typed in the grid or in its cell editor.
class DataSetGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataSetGrid(QWidget* parent = nullptr);
    using QTableView::edit;

    void setDataSetModel(DataSetModel* model);
    DataSetModel* dataSetModel() const { return model_; }

    // Called for every key that carries text (characters, Enter, Backspace),
    // typed in the grid or in its cell editor. Return false to discard the
    // key; `text` may be changed to replace the character typed.
    std::function<bool(QString& text)> onKeyPress;

    // Commits the text of an open cell editor; false when the value was
    // refused (the editor stays open). True when no editor is open.
    bool commitEdit();
    // Closes an open cell editor without keeping its text.
    void cancelEdit();
    bool editing() const { return state() == QAbstractItemView::EditingState; }
    // An open cell editor holds a text other than the cell's own.
    bool editChanged() const;

    // Colours of the grid: background of cells without a colour of their
    // own, fixed cells (titles, row indicator) and the selected cell.
    void setGridColors(const QColor& background, const QColor& fixed, const QColor& fixedText,
                       const QColor& selected);

    // Applies the model's column widths (called when the columns change).
    void applyColumnWidths();

    // Filters the keys of the cell editors.
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    friend class DataSetGridDelegate;
    void editorCreated(QWidget* editor);
    bool filterKey(QKeyEvent* event, QObject* target);

    DataSetModel* model_ = nullptr;
    QPointer<QWidget> editor_;
    QPersistentModelIndex editIndex_;    // the cell the open editor edits
    bool syncing_ = false;
};
