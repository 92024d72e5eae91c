-- The sample database that comes with Vantrope: a small shop. Built into Samples/sample1.db3
-- at build time; edit this file, not the database.

CREATE TABLE customers (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    email TEXT,
    phone TEXT,
    street TEXT,
    postal_code TEXT,
    city TEXT,
    country TEXT,
    joined_on TEXT,
    credit_limit REAL
);

INSERT INTO customers VALUES
    (1, 'Zoë Müller', 'zoe.mueller@example.invalid', '+41 44 555 01 23', 'Bahnhofstrasse 12', '8001', 'Zürich', 'Switzerland', '2018-03-14', 2500.0),
    (2, 'Søren Ærø', 'soren@example.invalid', NULL, 'Vestergade 3', '5970', 'Ærøskøbing', 'Denmark', '2018-07-02', 1000.0),
    (3, '山田 花子', 'hanako.yamada@example.invalid', '+81 3-5555-0199', '丸の内 1-1', '100-0005', '東京', 'Japan', '2019-01-20', 5000.0),
    (4, 'José Núñez', NULL, '+34 955 55 01 77', 'Calle Sierpes 48', '41004', 'Sevilla', 'Spain', '2019-11-05', NULL),
    (5, 'Chloé O''Brien', 'chloe.obrien@example.invalid', '+353 1 555 0142', '7 Merrion Square', 'D02', 'Dublin', 'Ireland', '2020-02-29', 750.5),
    (6, 'Ольга Смирнова', 'olga@example.invalid', NULL, 'Невский проспект 28', '191186', 'Санкт-Петербург', 'Russia', '2021-06-18', 1200.0),
    (7, 'Fritz Weiß', 'fritz.weiss@example.invalid', '+49 351 555 0100', 'Prager Straße 2', '01069', 'Dresden', 'Germany', '2022-09-09', 0.0),
    (8, 'Amélie Laurent 🌻', 'amelie@example.invalid', '+33 4 55 55 01 01', NULL, '69002', 'Lyon', 'France', NULL, 300.0);

CREATE TABLE products (
    id INTEGER PRIMARY KEY,
    sku TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    category TEXT,
    unit_price REAL NOT NULL,
    in_stock INTEGER,
    weight_kg REAL,
    picture BLOB
);

INSERT INTO products VALUES
    (1, '007', 'Licence to Grill apron', 'Kitchen', 19.9, 42, 0.25,
        X'89504E470D0A1A0A0000000D494844520000000400000004080200000026930929000000104944415478DA6338212707470CC47100B1631041D34ACC0D0000000049454E44AE426082'),
    (2, '0815', 'Everyday mug ☕', 'Kitchen', 7.5, 120, 0.35,
        X'89504E470D0A1A0A0000000D494844520000000400000004080200000026930929000000104944415478DA6390AB3801470CC471002E7215E173DBD9510000000049454E44AE426082'),
    (3, 'BK-200', 'City bike 🚲', 'Outdoor', 649.0, 3, 14.2,
        X'89504E470D0A1A0A0000000D494844520000000400000004080200000026930929000000104944415478DA63D0586503470CC47100B5C310E1993032C70000000049454E44AE426082'),
    (4, 'TEA-JP-01', '緑茶 (sencha), 100 g', 'Grocery', 12.75, 0, 0.1,
        X'89504E470D0A1A0A0000000D494844520000000400000004080200000026930929000000114944415478DA63F87042038E1888E3000018E11E01A6C6AFF30000000049454E44AE426082'),
    (5, 'GC-50', 'Gift card 🎁 50 €', 'Gifts', 50.0, NULL, NULL, NULL),
    (6, 'UMB-XL', 'Umbrella "Nordsee", extra large', 'Outdoor', 24.99, -2, 0.8, NULL);

CREATE TABLE orders (
    id INTEGER PRIMARY KEY,
    customer_id INTEGER NOT NULL REFERENCES customers(id),
    ordered_on TEXT NOT NULL,
    shipped_on TEXT,
    status TEXT NOT NULL,
    note TEXT
);

INSERT INTO orders VALUES
    (1001, 1, '2024-01-08', '2024-01-10', 'delivered', NULL),
    (1002, 3, '2024-01-15', '2024-01-19', 'delivered', 'お届けは午前中にお願いします'),
    (1003, 2, '2024-02-02', NULL, 'cancelled', 'Customer changed their mind'),
    (1004, 5, '2024-02-29', '2024-03-01', 'delivered', '  leave at the back door  '),
    (1005, 4, '2024-03-21', '2024-03-25', 'delivered', ''),
    (1006, 6, '2024-04-30', NULL, 'open', NULL),
    (1007, 1, '2024-05-12', NULL, 'open', 'Gift wrap, please 🎀');

CREATE TABLE order_items (
    order_id INTEGER NOT NULL REFERENCES orders(id),
    line INTEGER NOT NULL,
    product_id INTEGER NOT NULL REFERENCES products(id),
    quantity INTEGER NOT NULL,
    unit_price REAL NOT NULL,
    discount REAL,
    PRIMARY KEY (order_id, line)
);

INSERT INTO order_items VALUES
    (1001, 1, 1, 1, 19.9, NULL),
    (1001, 2, 2, 4, 7.5, 0.1),
    (1002, 1, 4, 3, 12.75, NULL),
    (1003, 1, 3, 1, 649.0, 0.05),
    (1004, 1, 5, 2, 50.0, NULL),
    (1004, 2, 2, 1, 7.5, NULL),
    (1005, 1, 6, 1, 24.99, 0.2),
    (1006, 1, 2, 6, 7.5, NULL),
    (1007, 1, 1, 2, 19.9, NULL),
    (1007, 2, 5, 1, 50.0, NULL);

-- Longer than a worksheet name may be: the export shortens it.
CREATE TABLE customer_loyalty_programme_memberships (
    customer_id INTEGER PRIMARY KEY REFERENCES customers(id),
    tier TEXT NOT NULL,
    points INTEGER NOT NULL,
    member_since TEXT
);

INSERT INTO customer_loyalty_programme_memberships VALUES
    (1, 'Gold', 12850, '2018-03-14'),
    (3, 'Platinum', 40210, '2019-02-01'),
    (5, 'Silver', 980, '2020-03-01'),
    (7, 'Bronze', 0, NULL);

-- Brackets are not allowed in worksheet names: the export drops them.
CREATE TABLE "[Archived] Orders 2019" (
    id INTEGER PRIMARY KEY,
    customer_id INTEGER,
    ordered_on TEXT,
    total REAL,
    note TEXT
);

INSERT INTO "[Archived] Orders 2019" VALUES
    (901, 2, '2019-03-03', 38.4, NULL),
    (902, 3, '2019-08-17', 125.0, '初回注文'),
    (903, 4, '2019-12-24', 649.0, 'Feliz Navidad');

CREATE VIEW order_totals AS
SELECT o.id AS order_id,
       c.name AS customer,
       o.ordered_on,
       ROUND(SUM(i.quantity * i.unit_price * (1 - COALESCE(i.discount, 0))), 2) AS total
FROM orders o
JOIN customers c ON c.id = o.customer_id
JOIN order_items i ON i.order_id = o.id
GROUP BY o.id
ORDER BY o.id;
