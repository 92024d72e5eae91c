#pragma once

#include <QString>
#include <vector>

namespace vantrope {

class Connection;

// The queries that read a table in consecutive ranges of its rowid: together they give the rows
// and columns of "SELECT * FROM table" in its order, each range's rows after those of the range
// before. Empty when the table is not read that way: a view, a table without a rowid (or with
// every name of it taken by a column), one read through an index or a virtual table's module,
// or one with fewer than two ranges of minRowsPerRange rowids. The queries run on connection's
// read transaction (a record set must be open on it). quotedTable: the table's name as an SQL
// quoted identifier. Never throws: a table that cannot be planned is read whole.
std::vector<QString> rowidRangeQueries(Connection& connection, const QString& quotedTable,
                                       int ranges, qint64 minRowsPerRange);

}  // namespace vantrope
