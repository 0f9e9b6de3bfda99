-- CONFIG database: the tables and columns VazaZezaduz reads and writes.
-- Firebird 3, dialect 3. One statement per ';' (the runner splits there; no SET TERM).

CREATE TABLE MODUL (
    ID INTEGER NOT NULL PRIMARY KEY,
    FAJL VARCHAR(500),
    VERZIJA VARCHAR(30),
    LAST_UPD TIMESTAMP,
    KORISTI_SE SMALLINT
);

CREATE TABLE ALIAS (
    ID INTEGER NOT NULL PRIMARY KEY,
    VERSION VARCHAR(30),
    LAST_UPD TIMESTAMP
);

CREATE TABLE PARAMETRI (
    NAZIV VARCHAR(100) NOT NULL PRIMARY KEY,
    VREDNOST VARCHAR(2000)
);

-- Messages for the business system's users; this program adds one row per new-version notice.
CREATE TABLE web_msgs (
    datum_vreme TIMESTAMP,
    status INTEGER,
    poruka BLOB SUB_TYPE TEXT,
    from_zapid INTEGER,
    to_zapid INTEGER,
    tip INTEGER,
    prioritet INTEGER
);
