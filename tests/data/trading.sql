-- A database shaped the way other tools write them: bracketed names, AUTOINCREMENT keys (and so
-- sqlite_sequence among the tables), names with spaces, keys between tables, DATE columns,
-- photos, thousands of order lines, and views over joins.
CREATE TABLE [Categories] (
    [CategoryID] INTEGER PRIMARY KEY AUTOINCREMENT,
    [CategoryName] TEXT,
    [Description] TEXT,
    [Picture] BLOB
);
INSERT INTO [Categories] ([CategoryName], [Description], [Picture]) VALUES
    ('Beverages', 'Soft drinks, coffees, teas, beers, and ales', X'151C2F00020000000D000E0014'),
    ('Condiments', 'Sweet and savory sauces, relishes, spreads, and seasonings', NULL),
    ('Confections', 'Desserts, candies, and sweet breads', X'');

CREATE TABLE [Employees] (
    [EmployeeID] INTEGER PRIMARY KEY AUTOINCREMENT,
    [LastName] TEXT,
    [FirstName] TEXT,
    [BirthDate] DATE,
    [HireDate] DATE,
    [PostalCode] TEXT,
    [Photo] BLOB,
    [ReportsTo] INTEGER,
    FOREIGN KEY ([ReportsTo]) REFERENCES [Employees] ([EmployeeID])
);
INSERT INTO [Employees] ([LastName], [FirstName], [BirthDate], [HireDate], [PostalCode],
                         [Photo], [ReportsTo]) VALUES
    ('Davolio', 'Nancy', '1948-12-08', '1992-05-01 00:00:00', '98122', randomblob(3000), 2),
    ('Fuller', 'Andrew', '1952-02-19', '1992-08-14', '01234', randomblob(3000), NULL),
    ('Leverling', 'Janet', '1963-08-30', '1992-04-01', 'WG2 7LT', NULL, 2);

CREATE TABLE [Products] (
    [ProductID] INTEGER PRIMARY KEY AUTOINCREMENT,
    [ProductName] TEXT NOT NULL,
    [CategoryID] INTEGER REFERENCES [Categories] ([CategoryID]),
    [QuantityPerUnit] TEXT,
    [UnitPrice] NUMERIC DEFAULT 0,
    [Discontinued] TEXT NOT NULL DEFAULT '0'
);
INSERT INTO [Products] ([ProductName], [CategoryID], [QuantityPerUnit], [UnitPrice],
                        [Discontinued]) VALUES
    ('Chai', 1, '10 boxes x 20 bags', 18, '0'),
    ('Aniseed Syrup', 2, '12 - 550 ml bottles', 10, '0'),
    ('Chef Anton''s Gumbo Mix', 2, '36 boxes', 21.35, '1'),
    ('Teatime Chocolate Biscuits', 3, '10 boxes x 12 pieces', 9.2, '0');

CREATE TABLE [Orders] (
    [OrderID] INTEGER PRIMARY KEY AUTOINCREMENT,
    [EmployeeID] INTEGER REFERENCES [Employees] ([EmployeeID]),
    [OrderDate] DATETIME,
    [ShipPostalCode] TEXT
);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 830)
INSERT INTO [Orders] ([EmployeeID], [OrderDate], [ShipPostalCode])
SELECT 1 + i % 3, date('1996-07-04', '+' || (i / 3) || ' days'), printf('%05d', i * 7 % 100000)
FROM n;

CREATE TABLE [Order Details] (
    [OrderID] INTEGER NOT NULL REFERENCES [Orders] ([OrderID]),
    [ProductID] INTEGER NOT NULL REFERENCES [Products] ([ProductID]),
    [UnitPrice] NUMERIC NOT NULL DEFAULT 0,
    [Quantity] INTEGER NOT NULL DEFAULT 1,
    [Discount] REAL NOT NULL DEFAULT 0,
    PRIMARY KEY ("OrderID", "ProductID")
);
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2154)
INSERT INTO [Order Details]
SELECT 1 + i / 4, 1 + i % 4, 9.2 + (i % 4) * 4.05, 1 + i % 60, (i % 5) * 0.05 FROM n;

CREATE VIEW [Order Subtotals] AS
SELECT [OrderID], SUM([UnitPrice] * [Quantity] * (1 - [Discount])) AS [Subtotal]
FROM [Order Details] GROUP BY [OrderID];

CREATE VIEW [Products by Category] AS
SELECT c.[CategoryName], p.[ProductName], p.[QuantityPerUnit]
FROM [Categories] c INNER JOIN [Products] p ON c.[CategoryID] = p.[CategoryID]
WHERE p.[Discontinued] <> '1' ORDER BY c.[CategoryName], p.[ProductName];

CREATE VIEW [Orders by Employee and Year] AS
SELECT e.[LastName], strftime('%Y', o.[OrderDate]) AS [Year], COUNT(*) AS [Orders]
FROM [Orders] o JOIN [Employees] e ON e.[EmployeeID] = o.[EmployeeID]
GROUP BY e.[LastName], [Year];
