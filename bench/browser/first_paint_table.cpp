// The reference for the browser's start-up: a minimal Qt Widgets program that shows a table of
// ROWS rows of five columns and ends at its first paint. vct_first_paint_table ROWS
#include <QAbstractTableModel>
#include <QApplication>
#include <QTableView>

#include "first_paint.h"

namespace {

class Rows : public QAbstractTableModel {
public:
    explicit Rows(int rows) : rows_(rows) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        return index.column() == 0 ? QVariant(QStringLiteral("M%1.DAT").arg(index.row()))
                                   : QVariant(index.row() * 100 + index.column());
    }

private:
    int rows_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Rows rows(argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 8191);
    QTableView table;
    table.setModel(&rows);
    new QuitAtFirstPaint(table.viewport());
    table.resize(1000, 600);
    table.show();
    return app.exec();
}
