-- The purchasing data on PostgreSQL: one table per record type, texts as UTF-8 (code page
-- 437 inside the program), floats as real (which gives back the stored value exactly), and
-- the file order as `pos`. Each part below a line "-- upgrade to N" takes a database of
-- version N-1 to N; the first part makes version 1. Every statement is harmless when its
-- object exists.

CREATE TABLE IF NOT EXISTS schema_version (
    version integer NOT NULL
);

CREATE TABLE IF NOT EXISTS category (
    pos bigserial PRIMARY KEY,
    cat text NOT NULL UNIQUE,
    cat_desc text NOT NULL
);

CREATE TABLE IF NOT EXISTS vendor (
    pos bigserial PRIMARY KEY,
    name text NOT NULL UNIQUE,
    street text NOT NULL,
    city text NOT NULL,
    state text NOT NULL,
    zip text NOT NULL,
    phone text NOT NULL,
    fax text NOT NULL
);

CREATE TABLE IF NOT EXISTS product (
    pos bigserial PRIMARY KEY,
    supplier text NOT NULL,
    priority smallint NOT NULL,
    vend_code text NOT NULL UNIQUE,
    category text NOT NULL,
    description text NOT NULL,
    unit_measure text NOT NULL,
    price real NOT NULL,
    rop smallint NOT NULL,
    roq smallint NOT NULL
);

CREATE TABLE IF NOT EXISTS ship_to (
    pos bigserial PRIMARY KEY,
    sname text NOT NULL UNIQUE,
    sstreet text NOT NULL,
    scity text NOT NULL,
    sstate text NOT NULL,
    szip text NOT NULL,
    special text NOT NULL
);

-- The items ordered and not yet in a PO; a vendor item code is ordered once.
CREATE TABLE IF NOT EXISTS ordered_item (
    pos bigserial PRIMARY KEY,
    c_code text NOT NULL,
    quant smallint NOT NULL,
    v_code text NOT NULL UNIQUE
);

-- The next PO number and the printer port; NULL where the file is empty.
CREATE TABLE IF NOT EXISTS po_counter (
    one boolean PRIMARY KEY DEFAULT true CHECK (one),
    next_po real
);
CREATE TABLE IF NOT EXISTS printer_port (
    one boolean PRIMARY KEY DEFAULT true CHECK (one),
    port smallint
);
INSERT INTO po_counter DEFAULT VALUES ON CONFLICT DO NOTHING;
INSERT INTO printer_port DEFAULT VALUES ON CONFLICT DO NOTHING;

-- One row per stored PO; the header columns are NULL for a PO whose file was left empty.
CREATE TABLE IF NOT EXISTS po_document (
    number real PRIMARY KEY,
    omon smallint, oday smallint, oyear smallint, pnum real,
    smon smallint, sday smallint, syear smallint, originate text,
    name text, street text, city text, state text, zip text, phone text, fax text,
    sname text, sstreet text, scity text, sstate text, szip text, special text,
    CHECK ((omon IS NULL) = (special IS NULL))
);

CREATE TABLE IF NOT EXISTS po_line (
    number real NOT NULL REFERENCES po_document ON DELETE CASCADE,
    line_no integer NOT NULL,
    vend_c text NOT NULL,
    i_des text NOT NULL,
    u_m text NOT NULL,
    q smallint NOT NULL,
    pr real NOT NULL,
    t_l real NOT NULL,
    PRIMARY KEY (number, line_no)
);

-- The PO numbers generated and not yet printed, and those printed, each in its order.
CREATE TABLE IF NOT EXISTS new_po (
    pos bigserial PRIMARY KEY,
    number real NOT NULL
);
CREATE TABLE IF NOT EXISTS printed_po (
    pos bigserial PRIMARY KEY,
    number real NOT NULL
);

-- upgrade to 2: the look-ups of products by supplier and category, and of printed numbers.
CREATE INDEX IF NOT EXISTS product_supplier ON product (supplier);
CREATE INDEX IF NOT EXISTS product_category ON product (category);
CREATE INDEX IF NOT EXISTS printed_po_number ON printed_po (number);

-- upgrade to 3: what mailing POs keeps beside the records: each vendor's contact (its
-- addresses a line each), the POs handed to the mail system, and the hand-offs begun.
CREATE TABLE IF NOT EXISTS vendor_contact (
    pos bigserial PRIMARY KEY,
    vendor text NOT NULL UNIQUE,
    name text NOT NULL,
    emails text NOT NULL
);
CREATE TABLE IF NOT EXISTS mailed_po (
    pos bigserial PRIMARY KEY,
    po integer NOT NULL UNIQUE,
    sent_at text NOT NULL,
    message_id text NOT NULL,
    sent_to text NOT NULL
);
CREATE TABLE IF NOT EXISTS mail_handoff (
    pos bigserial PRIMARY KEY,
    po integer NOT NULL UNIQUE,
    sent_at text NOT NULL,
    message_id text NOT NULL,
    sent_to text NOT NULL
);
