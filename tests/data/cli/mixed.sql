-- Tables that together hold every kind of value the exporter meets.
CREATE TABLE people (
    id INTEGER PRIMARY KEY,
    name TEXT,
    code TEXT,
    balance REAL,
    joined TEXT,
    note,
    photo BLOB
);
INSERT INTO people VALUES
    (1, 'Zoë Müller', '007', 12.5, '2018-03-14', NULL, X'89504E470D0A1A0A'),
    (2, 'Ærøskøbing Ølkompagni', '1.50', -3.0, '2019-01-20', '=SUM(A1:A3)', NULL),
    (3, '山田 花子 🌸', '42', 0.1, NULL, X'00FF10', X'FFD8FFE0'),
    (4, '  padded  ', '12345678901234567890', 0.30000000000000004, '', 'line one
line two	tabbed', NULL),
    (5, '', '-0', 1e-7, '2024-02-29', 3.25, NULL),
    (-6, NULL, '0', 1e21, '2020-12-31', -17, X''),
    (0, 'last', '-12.5', 123456789.125, NULL, 9007199254740993, NULL);

CREATE TABLE empty_table (a TEXT, b INTEGER, c BLOB);

CREATE TABLE customer_loyalty_programme_memberships_2023 (customer INTEGER, tier TEXT);
INSERT INTO customer_loyalty_programme_memberships_2023 VALUES (1, 'Gold'), (3, 'Platinum');

CREATE TABLE customer_loyalty_programme_memberships_2024 (customer INTEGER, tier TEXT);
INSERT INTO customer_loyalty_programme_memberships_2024 VALUES (1, 'Platinum');

CREATE TABLE "[Archived] Orders 2019" (id INTEGER, "total €" REAL, "note ""quoted""" TEXT);
INSERT INTO "[Archived] Orders 2019" VALUES (901, 38.4, 'Feliz Navidad'), (902, NULL, NULL);

CREATE TABLE "say ""hi""" (greeting TEXT);
INSERT INTO "say ""hi""" VALUES ('hello'), ('こんにちは');

CREATE TABLE pictures (id INTEGER, image LONGVARBINARY, thumb IMAGE, raw VARBINARY(8), bytes);
INSERT INTO pictures VALUES (1, X'0102', X'0304', X'0506', X'0708'), (2, NULL, NULL, NULL, NULL),
    (3, 'not bytes', 42, 2.5, zeroblob(16383)), (4, X'', '', -1, zeroblob(16382));

CREATE VIEW people_with_balance AS
SELECT name, balance, balance * 2 AS doubled FROM people WHERE balance > 0 ORDER BY id;
