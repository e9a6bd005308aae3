/*
 * Shows a ClientDataSet in a Qt table view and lets the user edit it. DataSetModel owns the
 * dataset's onChanged hook and keeps a snapshot of the dataset: whether it is active, its field
 * names, row count and current record. From that snapshot it decides between a full reset and a
 * repaint. It maps grid columns to visible fields and converts values to and from the grid's
 * comma-decimal text. Edits run setRecNo, edit, setValue and post with inOwnChange_ set, so the
 * dataset's own notifications do not re-sync halfway. DataSetGrid keeps its current cell and the
 * dataset's current row in step, using syncing_ to stop the two from feeding each other. It adds
 * keys for inserting and deleting rows, passes typed characters through onKeyPress, and drops a
 * row it appended when the cursor leaves it untouched.
 */
#include "datasetmodel.h"

#include "dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyledItemDelegate>

namespace {

const QString kCaption = QStringLiteral("Atenção");

// Types that data() aligns to the right; String, Memo, Date and DateTime are aligned left.
bool isNumeric(FieldType t)
{
    switch (t) {
    case FieldType::Money:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Float:
        return true;
    default:
        return false;
    }
}

// A well-formed typed number once every "." is read as "," ("1234,5", "12",
// "-0,57"): one that still failed to convert was out of range rather than
// malformed.
bool wellFormedNumber(const QString& t)
{
    // Optional sign, then digits with an optional comma and more digits ("12,", "12,5"), or a
    // comma followed by digits (",5"); a lone "," or "1,2,3" does not match.
    static const QRegularExpression typed(QStringLiteral("^[+-]?([0-9]+,?[0-9]*|,[0-9]+)$"));
    return typed.match(t).hasMatch();
}

// Assumes four decimals from formatBr(4) and chops at most two trailing zeros: "12,3400" gives
// "12,34", "12,3450" gives "12,345", and "12,3456" stays as it is.
QString moneyText(Money m)
{
    QString s = m.formatBr(4);
    // Keep two decimals, and the third and fourth only when they matter.
    for (int k = 0; k < 2 && s.endsWith(u'0'); ++k)
        s.chop(1);
    return s;
}

} // namespace

// ===========================================================================
// DataSetModel
// ===========================================================================

DataSetModel::DataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

// The dataset's onChanged holds a lambda that captures this model; clearing it stops the dataset
// from calling into a destroyed model.
DataSetModel::~DataSetModel()
{
    if (ds_)
        ds_->onChanged = nullptr;
}

// A dataset has a single onChanged slot, so attaching replaces whatever handler it had, and the
// previous dataset is unhooked. newRow_ is reset because it indexes rows of the old dataset.
void DataSetModel::setDataSet(ClientDataSet* ds)
{
    if (ds_ == ds)
        return;
    if (ds_)
        ds_->onChanged = nullptr;
    ds_ = ds;
    if (ds_)
        ds_->onChanged = [this](ClientDataSet&) { datasetChanged(); };
    newRow_ = -1;
    refresh();
}

// ---- column attributes ------------------------------------------------------

DataSetModel::ColumnAttr& DataSetModel::attr(const QString& field) { return attrs_[field.toUpper()]; }

// Keys are stored upper-cased, so attributes match field names whatever their letter case, as
// fieldIndex does. The pointer points into attrs_ and is only good until attrs_ changes.
const DataSetModel::ColumnAttr* DataSetModel::findAttr(const QString& field) const
{
    auto it = attrs_.constFind(field.toUpper());
    return it == attrs_.constEnd() ? nullptr : &it.value();
}

// Drops every attribute (visibility, titles, widths, colours, read-only), so all fields become
// visible columns again with computed widths.
void DataSetModel::resetColumns()
{
    attrs_.clear();
    beginResetModel();
    rebuildColumns();
    endResetModel();
    emit columnsRebuilt();
    emit currentRowChanged(currentRow());
}

// A change of visibility changes the set of columns, so the model is reset; columnsRebuilt makes
// the grid reapply the widths.
void DataSetModel::setFieldVisible(const QString& field, bool visible)
{
    ColumnAttr& a = attr(field);
    if (a.visible == visible)
        return;
    a.visible = visible;
    beginResetModel();
    rebuildColumns();
    endResetModel();
    emit columnsRebuilt();
    emit currentRowChanged(currentRow());
}

void DataSetModel::setFieldReadOnly(const QString& field, bool readOnly) { attr(field).readOnly = readOnly; }

// The title is stored even for a hidden field (columnOfField gives -1, so no signal is sent) and
// shows once the field becomes visible.
void DataSetModel::setFieldTitle(const QString& field, const QString& title)
{
    attr(field).title = title;
    const int c = columnOfField(field);
    if (c >= 0)
        emit headerDataChanged(Qt::Horizontal, c, c);
}

// No model change is needed; columnsRebuilt makes DataSetGrid::applyColumnWidths set every column
// again.
void DataSetModel::setFieldWidth(const QString& field, int pixels)
{
    attr(field).width = pixels;
    emit columnsRebuilt();
}

// The colour takes effect through data()'s BackgroundRole, so the whole column is repainted; with
// no rows there is nothing to repaint.
void DataSetModel::setFieldColor(const QString& field, const QColor& background)
{
    attr(field).color = background;
    const int c = columnOfField(field);
    if (c >= 0 && rows_ > 0)
        emit dataChanged(index(0, c), index(rows_ - 1, c));
}

// A field with no attribute is visible; fieldReadOnly likewise treats a field with no attribute as
// editable.
bool DataSetModel::fieldVisible(const QString& field) const
{
    const ColumnAttr* a = findAttr(field);
    return !a || a->visible;
}

bool DataSetModel::fieldReadOnly(const QString& field) const
{
    const ColumnAttr* a = findAttr(field);
    return a && a->readOnly;
}

// Maps a grid column to the dataset's field index through columns_; any column outside the grid
// gives -1.
int DataSetModel::fieldIndexAt(int column) const
{
    return column >= 0 && column < gridColumnCount() ? columns_[column] : -1;
}

QString DataSetModel::fieldNameAt(int column) const
{
    const int f = fieldIndexAt(column);
    // A non-negative index only comes from columns_, which rebuildColumns fills only while a
    // dataset is set.
    return f < 0 ? QString() : ds_->fieldDefs()[f].name;
}

// Gives -1 for a hidden or unknown field; fieldIndex's -1 never matches, because columns_ only
// holds valid indices.
int DataSetModel::columnOfField(const QString& field) const
{
    if (!ds_)
        return -1;
    const int f = ds_->fieldIndex(field);
    for (int c = 0; c < gridColumnCount(); ++c)
        if (columns_[c] == f)
            return c;
    return -1;
}

// A title set with setFieldTitle wins; otherwise the header shows the field name.
QString DataSetModel::columnTitle(int column) const
{
    const QString name = fieldNameAt(column);
    const ColumnAttr* a = findAttr(name);
    return a && a->title ? *a->title : name;
}

void DataSetModel::setColumnTitle(int column, const QString& title)
{
    const QString name = fieldNameAt(column);
    if (!name.isEmpty())
        setFieldTitle(name, title);
}

bool DataSetModel::columnReadOnly(int column) const { return fieldReadOnly(fieldNameAt(column)); }

void DataSetModel::setColumnReadOnly(int column, bool readOnly)
{
    const QString name = fieldNameAt(column);
    if (!name.isEmpty())
        setFieldReadOnly(name, readOnly);
}

// 0 means no width was set, and applyColumnWidths then computes one from the field's type.
int DataSetModel::columnWidth(int column) const
{
    const ColumnAttr* a = findAttr(fieldNameAt(column));
    return a ? a->width : 0;
}

// No signal is sent: flags() reads readOnly_ on every call, so the views pick up the change on
// their next query.
void DataSetModel::setReadOnly(bool readOnly) { readOnly_ = readOnly; }

// ---- structure and notifications ---------------------------------------------

void DataSetModel::rebuildColumns()
{
    // Takes the snapshot datasetChanged compares against. structure_ lists every field, hidden
    // ones included, while columns_ only lists visible fields and only while the dataset is
    // active, so a closed dataset shows no columns.
    columns_.clear();
    structure_.clear();
    active_ = ds_ && ds_->active();
    rows_ = active_ ? ds_->recordCount() : 0;
    lastRecNo_ = active_ ? ds_->recNo() : 0;
    if (!ds_)
        return;
    const auto& defs = ds_->fieldDefs();
    for (int f = 0; f < static_cast<int>(defs.size()); ++f) {
        structure_ << defs[f].name;
        if (active_ && fieldVisible(defs[f].name))
            columns_.push_back(f);
    }
}

void DataSetModel::refresh()
{
    beginResetModel();
    rebuildColumns();
    endResetModel();
    emit columnsRebuilt();
    emit currentRowChanged(currentRow());
}

// Changes made by the model itself are skipped, because those methods refresh on their own
// afterwards. A change in active state, field names or row count resets the model. newRow_ is
// forgotten only when the active state or the field names changed. Otherwise every cell is
// repainted, since a post or a scroll may have changed any value. Example: a value posted in place
// keeps the same names and count, so only dataChanged is sent, plus a marker update if recNo
// moved.
void DataSetModel::datasetChanged()
{
    if (inOwnChange_)
        return;
    const bool active = ds_ && ds_->active();
    QStringList names;
    if (ds_)
        for (const FieldDef& d : ds_->fieldDefs())
            names << d.name;
    const int rows = active ? ds_->recordCount() : 0;
    if (active != active_ || names != structure_ || rows != rows_) {
        if (active != active_ || names != structure_)
            newRow_ = -1;
        refresh();
        return;
    }
    if (rows_ > 0 && gridColumnCount() > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, gridColumnCount() - 1));
    const int recNo = active ? ds_->recNo() : 0;
    if (recNo != lastRecNo_) {
        lastRecNo_ = recNo;
        // The vertical header draws the current-row marker (see headerData), so it is repainted
        // whenever recNo moves.
        emit headerDataChanged(Qt::Vertical, 0, qMax(0, rows_ - 1));
        emit currentRowChanged(currentRow());
    }
}

// ---- current row ---------------------------------------------------------------

int DataSetModel::currentRow() const
{
    if (!ds_ || !ds_->active() || ds_->recordCount() == 0)
        return -1;
    return ds_->recNo() - 1;
}

// Deletes the row appendEmptyRow added, but only when it is the row being left, still lies within
// the rows, and every field, hidden ones included, is null. newRow_ is cleared in every case. A
// failed delete is ignored, and the caller refreshes.
void DataSetModel::dropUntouchedNewRow(int leavingRow)
{
    if (newRow_ < 0 || newRow_ != leavingRow || !ds_ || !ds_->active() || newRow_ >= ds_->recordCount()) {
        newRow_ = -1;
        return;
    }
    bool empty = true;
    for (int f = 0; f < ds_->fieldCount() && empty; ++f)
        empty = ds_->valueAt(newRow_, f).isNull();
    const int row = newRow_;
    newRow_ = -1;
    if (!empty)
        return;
    inOwnChange_ = true;
    try {
        ds_->setRecNo(row + 1);
        ds_->deleteRecord();
    } catch (...) {
    }
    inOwnChange_ = false;
}

// Leaving an untouched new row deletes it, which shifts the later rows up. Example: new row 5,
// click on row 7: row 5 is dropped, the target becomes 6, clamped to the last row, and the model
// is reset because the count changed. A new row that holds data is kept, and the move goes on as
// usual.
void DataSetModel::setCurrentRow(int row)
{
    if (!ds_ || !ds_->active() || row < 0)
        return;
    const int before = currentRow();
    if (row == before)
        return;
    if (newRow_ >= 0 && newRow_ == before) {
        const int dropped = newRow_;
        const int countBefore = ds_->recordCount();
        dropUntouchedNewRow(before);
        if (ds_->recordCount() < countBefore) {
            if (row > dropped)
                --row;
            inOwnChange_ = true;
            if (ds_->recordCount() > 0)
                ds_->setRecNo(qMin(row, ds_->recordCount() - 1) + 1);
            inOwnChange_ = false;
            refresh();
            return;
        }
    }
    // A row past the end is ignored and leaves the position unchanged.
    if (row >= ds_->recordCount())
        return;
    inOwnChange_ = true;
    // A failed move is ignored; lastRecNo_ then reads wherever the dataset actually stands, so the
    // marker and the signal follow the real position.
    try {
        ds_->setRecNo(row + 1);
    } catch (...) {
    }
    inOwnChange_ = false;
    lastRecNo_ = ds_->recNo();
    emit headerDataChanged(Qt::Vertical, 0, qMax(0, rows_ - 1));
    emit currentRowChanged(currentRow());
}

// ---- rows ----------------------------------------------------------------------

bool DataSetModel::appendEmptyRow()
{
    if (!ds_ || !ds_->active() || readOnly_)
        return false;
    if (newRow_ >= 0 && newRow_ == currentRow())
        return false; // the new row is already there, untouched
    inOwnChange_ = true;
    try {
        ds_->append();
        ds_->post();
    } catch (const std::exception& e) {
        try { ds_->cancel(); } catch (...) {}
        inOwnChange_ = false;
        ui::dialogs().messageBox(owner_, QString::fromUtf8(e.what()), kCaption, ui::Icon::Warning);
        return false;
    }
    inOwnChange_ = false;
    refresh();
    newRow_ = currentRow();
    return true;
}

// Asks for confirmation and then deletes the dataset's current row. The box belongs to the given
// owner, or to the message owner set by the grid.
bool DataSetModel::deleteCurrentRow(QWidget* owner)
{
    if (!ds_ || !ds_->active() || readOnly_ || currentRow() < 0)
        return false;
    const int answer = ui::dialogs().messageBox(owner ? owner : owner_.data(), QStringLiteral("Excluir registro?"),
                                                QStringLiteral("Confirmação"), ui::Icon::Question,
                                                ui::Yes | ui::No);
    if (answer != ui::Yes)
        return false;
    inOwnChange_ = true;
    try {
        ds_->deleteRecord();
    } catch (const std::exception& e) {
        inOwnChange_ = false;
        ui::dialogs().messageBox(owner_, QString::fromUtf8(e.what()), kCaption, ui::Icon::Warning);
        return false;
    }
    inOwnChange_ = false;
    newRow_ = -1;
    refresh();
    return true;
}

// ---- conversions ---------------------------------------------------------------

QString DataSetModel::displayText(const Value& v, FieldType type)
{
    if (v.isNull())
        return QString();
    try {
        switch (type) {
        case FieldType::Money:
            return moneyText(v.toMoney());
        case FieldType::Integer:
        case FieldType::LargeInt:
            return QString::number(v.toInt64());
        case FieldType::Float: {
            // Up to 15 significant digits, so 0.1 shows as "0,1" without binary noise; very large
            // or small values take an exponent form.
            QString s = QString::number(v.toDouble(), 'g', 15);
            return s.replace(u'.', u',');
        }
        case FieldType::Date:
            return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
        case FieldType::DateTime:
            if (v.is<QDateTime>())
                return v.get<QDateTime>().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
            return v.toString();
        case FieldType::String:
        case FieldType::Memo:
            break;
        }
    } catch (...) {
    }
    return v.toString();
}

// For money the editor gets every decimal toString gives, with commas, not moneyText's shortened
// form; an unchanged edit then compares equal in setData.
QString DataSetModel::editText(const Value& v, FieldType type)
{
    if (v.isNull())
        return QString();
    if (type == FieldType::Money) {
        try {
            return v.toMoney().toString().replace(u'.', u',');
        } catch (...) {
        }
    }
    return displayText(v, type);
}

// Turns typed text into a value of the field's type; an empty text gives a null value for every
// type. String and Memo keep the text untrimmed, so spaces count towards the size limit. The other
// types parse the trimmed text. A refusal returns no value and puts a message for the user into
// error.
std::optional<Value> DataSetModel::parseTyped(const QString& text, const FieldDef& def, QString* error)
{
    auto fail = [&](const QString& msg) -> std::optional<Value> {
        if (error)
            *error = msg;
        return std::nullopt;
    };
    const QString t = text.trimmed();
    switch (def.type) {
    case FieldType::String:
        if (text.isEmpty())
            return Value();
        if (def.size > 0 && text.size() > def.size)
            return fail(QStringLiteral("Valor inválido: o texto tem %1 caracteres e o campo %2 aceita no máximo %3.")
                            .arg(text.size())
                            .arg(def.name)
                            .arg(def.size));
        return Value(text);
    case FieldType::Memo:
        return text.isEmpty() ? Value() : Value(text);
    case FieldType::Money: {
        if (t.isEmpty())
            return Value();
        // An amount typed with thousands separators cannot be told from
        // decimals: say how to type it.
        const auto comoDigitar = [&] {
            return fail(QStringLiteral("Valor inválido: \"%1\" não é um valor numérico válido. Digite o valor sem "
                                       "separador de milhares, com vírgula antes dos centavos (por exemplo, 1234,56).")
                            .arg(t));
        };
        // One separator followed by exactly three digits ("1.500", "1,500"
        // once the grid's key rule made the point a comma) is a thousands
        // point as the grid shows amounts, or decimals no amount has: never
        // read as 1,50.
        static const QRegularExpression milhar(QStringLiteral("^[+-]?[0-9]*[.,][0-9]{3}$"));
        if (milhar.match(t).hasMatch())
            return comoDigitar();
        // Every "." typed is a "," (the grid's key rule): a text with more
        // than one separator is refused, never read as another number.
        if (auto m = Money::parseTyped(t))
            return Value(*m);
        // Text that has the shape of a number but that Money::parseTyped refused is reported as
        // out of range rather than malformed.
        if (wellFormedNumber(QString(t).replace(u'.', u',')))
            return fail(QStringLiteral("Valor inválido: \"%1\" está fora do limite dos valores monetários.").arg(t));
        // Digits with several separators.
        static const QRegularExpression agrupado(QStringLiteral("^[+-]?[0-9]*([.,][0-9]*){2,}$"));
        if (agrupado.match(t).hasMatch())
            return comoDigitar();
        return fail(QStringLiteral("Valor inválido: \"%1\" não é um valor numérico válido.").arg(t));
    }
    case FieldType::Integer:
    case FieldType::LargeInt: {
        if (t.isEmpty())
            return Value();
        // Example: "3000000000" converts as a long long but exceeds int32, and
        // "99999999999999999999" does not convert at all. Both match digits and get the
        // out-of-range message; "12a" gets the not-an-integer message.
        bool ok = false;
        const qlonglong n = t.toLongLong(&ok);
        if (ok && def.type == FieldType::Integer && n >= INT32_MIN && n <= INT32_MAX)
            return Value(static_cast<int32_t>(n));
        if (ok && def.type == FieldType::LargeInt)
            return Value(static_cast<int64_t>(n));
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        if (digits.match(t).hasMatch())
            return fail(QStringLiteral("Valor inválido: \"%1\" está fora do limite dos números inteiros.").arg(t));
        return fail(QStringLiteral("Valor inválido: \"%1\" não é um número inteiro válido.").arg(t));
    }
    case FieldType::Float: {
        if (t.isEmpty())
            return Value();
        // Commas become points and more than one point is refused: "1,5" gives 1.5, while
        // "1.234,5" becomes "1.234.5" and is refused.
        QString n = t;
        n.replace(u',', u'.');
        bool ok = n.count(u'.') <= 1;
        const double d = ok ? n.toDouble(&ok) : 0.0;
        if (ok)
            return Value(d);
        return fail(QStringLiteral("Valor inválido: \"%1\" não é um valor numérico válido.").arg(t));
    }
    case FieldType::Date: {
        if (t.isEmpty())
            return Value();
        const QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
        if (d.isValid())
            return Value(d);
        return fail(QStringLiteral("Valor inválido: \"%1\" não é uma data válida (dd/mm/aaaa).").arg(t));
    }
    case FieldType::DateTime: {
        if (t.isEmpty())
            return Value();
        // A full date and time is tried first, then a bare date at midnight; an invalid date
        // leaves d invalid, so the text is refused.
        QDateTime d = QDateTime::fromString(t, QStringLiteral("dd/MM/yyyy hh:mm:ss"));
        if (!d.isValid())
            d = QDateTime(QDate::fromString(t, QStringLiteral("dd/MM/yyyy")), QTime(0, 0));
        if (d.isValid())
            return Value(d);
        return fail(QStringLiteral("Valor inválido: \"%1\" não é uma data válida (dd/mm/aaaa).").arg(t));
    }
    }
    // Reached only for a type value outside the cases handled above.
    return fail(QStringLiteral("Valor inválido: \"%1\".").arg(t));
}

// ---- QAbstractTableModel ---------------------------------------------------------

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : gridColumnCount();
}

// Rows at or past the snapshot's rows_ give nothing, and a value that cannot be read gives an
// empty cell instead of an exception. A colour set for the column wins over the cellColor
// callback. When either one gives a colour, the text is drawn black.
QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !ds_ || !ds_->active() || index.row() >= rows_)
        return {};
    const int f = fieldIndexAt(index.column());
    if (f < 0)
        return {};
    const FieldDef& def = ds_->fieldDefs()[f];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        Value v;
        try {
            v = ds_->valueAt(index.row(), f);
        } catch (...) {
            return {};
        }
        return role == Qt::DisplayRole ? displayText(v, def.type) : editText(v, def.type);
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(
            (isNumeric(def.type) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        QColor c;
        if (const ColumnAttr* a = findAttr(def.name); a && a->color.isValid())
            c = a->color;
        else if (cellColor)
            c = cellColor(index.row(), index.column());
        if (!c.isValid())
            return {};
        return role == Qt::BackgroundRole ? QVariant(c) : QVariant(QColor(Qt::black));
    }
    default:
        return {};
    }
}

// flags() already refuses a read-only model or column and a closed dataset, so the rest can assume
// the dataset is active and the column exists.
bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int f = fieldIndexAt(index.column());
    const FieldDef def = ds_->fieldDefs()[f];
    // The cell's own text given back unchanged (an editor opened and left)
    // keeps the value, also where typing that text would be refused (an
    // amount of three decimals).
    try {
        if (value.toString() == editText(ds_->valueAt(index.row(), f), def.type))
            return true;
    } catch (...) {
    }
    QString error;
    const std::optional<Value> parsed = parseTyped(value.toString(), def, &error);
    // valueRefused tells DataSetGrid::commitEdit to keep the editor open with the typed text.
    if (!parsed) {
        ui::dialogs().messageBox(owner_, error, kCaption, ui::Icon::Warning);
        emit valueRefused(error);
        return false;
    }
    const int row = index.row();
    Value old;
    try {
        old = ds_->valueAt(row, f);
    } catch (...) {
    }
    // An equal value starts no edit cycle, so beforePost and afterPost do not run.
    if (old == *parsed)
        return true;
    // The dataset edits only its current row, so it is moved to the row first. An exception from
    // setValue (too long a text), from post or from the post handlers cancels, returning the
    // dataset to Browse.
    inOwnChange_ = true;
    try {
        ds_->setRecNo(row + 1);
        ds_->edit();
        ds_->field(f).setValue(*parsed);
        ds_->post();
    } catch (const std::exception& e) {
        try { ds_->cancel(); } catch (...) {}
        inOwnChange_ = false;
        const QString msg = QString::fromUtf8(e.what());
        ui::dialogs().messageBox(owner_, msg, kCaption, ui::Icon::Warning);
        emit valueRefused(msg);
        return false;
    }
    inOwnChange_ = false;
    // Typing into the appended row makes it a kept row, so leaving it no longer deletes it.
    if (newRow_ == row)
        newRow_ = -1;
    // The row may have moved (an ordering field was typed): show it all again.
    rows_ = ds_->recordCount();
    if (rows_ > 0 && gridColumnCount() > 0)
        emit dataChanged(this->index(0, 0), this->index(rows_ - 1, gridColumnCount() - 1));
    // Example: typing an ordering field moves the edited row from 2 to 7; recNo then differs from
    // row + 1, so the grid is told to follow it to row 7.
    if (ds_->recNo() != lastRecNo_ || ds_->recNo() - 1 != row) {
        lastRecNo_ = ds_->recNo();
        emit currentRowChanged(currentRow());
    }
    return true;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!readOnly_ && ds_ && ds_->active() && !columnReadOnly(index.column()))
        fl |= Qt::ItemIsEditable;
    return fl;
}

// Horizontal headers show the titles; the vertical header shows only the marker on the current
// row.
QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole)
            return columnTitle(section);
        return {};
    }
    if (role == Qt::DisplayRole)
        return section == currentRow() ? QStringLiteral("\u25B6") : QString();
    return {};
}

// ===========================================================================
// DataSetGrid
// ===========================================================================

class DataSetGridDelegate : public QStyledItemDelegate {
public:
    // Aligns the line editor like its cell, and tells the grid about each editor so the grid can
    // filter its keys and commit or cancel it.
    explicit DataSetGridDelegate(DataSetGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* le = qobject_cast<QLineEdit*>(w))
            le->setAlignment(index.data(Qt::TextAlignmentRole).value<Qt::Alignment>());
        grid_->editorCreated(w);
        return w;
    }

private:
    DataSetGrid* grid_;
};

// AnyKeyPressed opens an editor as soon as a character is typed. Rows have a fixed height of one
// text line, and the narrow vertical header holds just the marker.
DataSetGrid::DataSetGrid(QWidget* parent) : QTableView(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setItemDelegate(new DataSetGridDelegate(this));
    setTabKeyNavigation(true);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setFixedWidth(18);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(false);
}

// Signals of the old model to this grid are disconnected. A row change in the model moves the
// grid's current cell, keeping the column when it still exists. syncing_ stops currentChanged from
// pushing that row back into the model.
void DataSetGrid::setDataSetModel(DataSetModel* model)
{
    if (model_)
        disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    setModel(model);
    if (!model_)
        return;
    model_->setMessageOwner(this);
    connect(model_, &DataSetModel::columnsRebuilt, this, &DataSetGrid::applyColumnWidths);
    connect(model_, &DataSetModel::currentRowChanged, this, [this](int row) {
        if (syncing_ || row < 0)
            return;
        int col = currentIndex().isValid() ? currentIndex().column() : 0;
        if (col >= model_->gridColumnCount())
            col = 0;
        syncing_ = true;
        setCurrentIndex(model_->index(row, col));
        syncing_ = false;
    });
    applyColumnWidths();
}

// Base and AlternateBase are equal, so rows do not alternate. The inactive highlight matches the
// active one, so the selected cell stays visible while the grid lacks focus. Header borders are a
// darker shade of the fixed colour.
void DataSetGrid::setGridColors(const QColor& background, const QColor& fixed, const QColor& fixedText,
                                const QColor& selected)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::AlternateBase, background);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::Highlight, selected);
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Inactive, QPalette::Highlight, selected);
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    setPalette(p);
    const QString header = QStringLiteral(
        "QHeaderView::section { background-color: %1; color: %2; font-weight: bold;"
        " border: 0px; border-right: 1px solid %3; border-bottom: 1px solid %3; padding: 2px 2px; }"
        "QTableCornerButton::section { background-color: %1; border: 0px; }")
        .arg(fixed.name(), fixedText.name(), fixed.darker(130).name());
    horizontalHeader()->setStyleSheet(header);
    verticalHeader()->setStyleSheet(header);
    setStyleSheet(QStringLiteral("QTableView { gridline-color: %1; }").arg(background.darker(118).name()) +
                  QStringLiteral("QTableCornerButton::section { background-color: %1; border: 0px; }").arg(fixed.name()));
}

// A width set on the model wins; otherwise the width depends on the type. For String, the size is
// clamped to 4..48 average characters, with at least the width of 4 to 6 zeros. Example: size 2
// gives 4 characters, size 100 gives 48. Every computed width is at least the title's width plus
// 22.
void DataSetGrid::applyColumnWidths()
{
    if (!model_ || !model_->dataSet())
        return;
    const QFontMetrics fm = fontMetrics();
    const QFontMetrics hfm(horizontalHeader()->font());
    const int avg = fm.averageCharWidth();
    for (int c = 0; c < model_->gridColumnCount(); ++c) {
        int w = model_->columnWidth(c);
        if (w <= 0) {
            const FieldDef& def = model_->dataSet()->fieldDefs()[model_->fieldIndexAt(c)];
            switch (def.type) {
            case FieldType::String:
                w = qMax(qBound(4, def.size, 48) * avg, fm.horizontalAdvance(QString(qBound(4, def.size, 6), u'0'))) + 12;
                break;
            case FieldType::Money:
            case FieldType::Float:
                w = fm.horizontalAdvance(QStringLiteral("999.999.999,99")) + 14;
                break;
            case FieldType::Integer:
            case FieldType::LargeInt:
                w = fm.horizontalAdvance(QStringLiteral("9999999")) + 14;
                break;
            default:
                w = 100;
            }
            w = qMax(w, hfm.horizontalAdvance(model_->columnTitle(c)) + 22);
        }
        setColumnWidth(c, w);
    }
}

void DataSetGrid::editorCreated(QWidget* editor) { editor_ = editor; }

// Only the most recently created editor is known. Removing the filter before installing it again
// avoids a double install, and Qt runs the last installed filter first.
bool DataSetGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    const bool opened = QTableView::edit(index, trigger, event);
    if (opened)
        editIndex_ = index;
    if (opened && editor_) {
        // Our filter first, before the delegate's own (Enter, Tab, Esc).
        editor_->removeEventFilter(this);
        editor_->installEventFilter(this);
    }
    return opened;
}

// Returns true when nothing is being edited. commitData calls setData synchronously on this
// thread, so refused is set before the disconnect. On a refusal the editor stays open and false is
// returned.
bool DataSetGrid::commitEdit()
{
    if (!editing() || !editor_ || !model_)
        return true;
    bool refused = false;
    auto conn = connect(model_, &DataSetModel::valueRefused, this, [&refused](const QString&) { refused = true; });
    QWidget* ed = editor_;
    commitData(ed);
    disconnect(conn);
    if (refused)
        return false;
    closeEditor(ed, QAbstractItemDelegate::NoHint);
    return true;
}

// An editor with no text property is counted as changed. Otherwise its text is compared with the
// cell's edit text, which is the same form setData treats as unchanged.
bool DataSetGrid::editChanged() const
{
    if (!editing() || !editor_ || !model_)
        return false;
    const QVariant texto = editor_->property("text");
    if (!texto.isValid())
        return true;
    return texto.toString() != model_->data(editIndex_.isValid() ? QModelIndex(editIndex_) : currentIndex(),
                                            Qt::EditRole).toString();
}

// RevertModelCache closes the editor without writing its text, so the cell keeps its value.
void DataSetGrid::cancelEdit()
{
    if (editing() && editor_)
        closeEditor(editor_, QAbstractItemDelegate::RevertModelCache);
}

// onKeyPress can refuse a character (it is swallowed) or replace it, but never sees Escape or Tab.
// A replaced key is sent again as a new event whose key code comes from its upper-cased character.
// Example: "." turned into "," is sent with the code of ",".
bool DataSetGrid::filterKey(QKeyEvent* event, QObject* target)
{
    // Returns true when the key was handled here (discarded or re-sent).
    const QString text = event->text();
    if (!onKeyPress || text.isEmpty() || event->key() == Qt::Key_Escape || event->key() == Qt::Key_Tab ||
        event->key() == Qt::Key_Backtab)
        return false;
    QString changed = text;
    if (!onKeyPress(changed))
        return true;
    if (changed == text)
        return false;
    const int key = changed.size() == 1 ? int(changed.at(0).toUpper().unicode()) : event->key();
    QKeyEvent replaced(event->type(), key, event->modifiers(), changed);
    if (target == this)
        QTableView::keyPressEvent(&replaced);
    else {
        // Sending to the editor runs it through this grid's filter again; the flag lets that
        // second pass through unfiltered, so it neither recurses nor gets replaced twice.
        static thread_local bool resending = false;
        if (resending)
            return false;
        resending = true;
        QCoreApplication::sendEvent(target, &replaced);
        resending = false;
    }
    return true;
}

bool DataSetGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor_ && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (filterKey(ke, watched))
            return true;
    }
    return QTableView::eventFilter(watched, event);
}

// Outside an editor: Insert appends a row, Ctrl+Delete deletes one after confirmation, and Down on
// the last row appends one. The keypad modifier is masked so keypad keys count the same. Escape is
// ignored, so it passes on to the parent widget.
void DataSetGrid::keyPressEvent(QKeyEvent* event)
{
    if (!model_) {
        QTableView::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (!editing()) {
        if (event->key() == Qt::Key_Insert && mods == Qt::NoModifier) {
            if (model_->appendEmptyRow())
                event->accept();
            return;
        }
        if (event->key() == Qt::Key_Delete && mods == Qt::ControlModifier) {
            model_->deleteCurrentRow(this);
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Down && mods == Qt::NoModifier && model_->currentRow() >= 0 &&
            model_->currentRow() == model_->rowCount() - 1) {
            model_->appendEmptyRow();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            event->ignore(); // the screen decides (Cancela)
            return;
        }
        if (filterKey(event, this)) {
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

// Only a change of row is pushed to the model. Leaving an untouched new row may delete it and
// shift the rows, so the grid then moves to the model's current row, keeping the column when it
// still exists.
void DataSetGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (syncing_ || !model_ || !current.isValid() || current.row() == previous.row())
        return;
    syncing_ = true;
    model_->setCurrentRow(current.row());
    syncing_ = false;
    // Dropping an untouched new row may have moved the rows.
    const int row = model_->currentRow();
    if (row >= 0 && row != currentIndex().row()) {
        syncing_ = true;
        setCurrentIndex(model_->index(row, qMin(current.column(), model_->gridColumnCount() - 1)));
        syncing_ = false;
    }
}
