"""Rows put into the server's task database before it starts, as an earlier run would have left them."""

import contextlib
import os
import sqlite3

_CREATE = (
    "create table fileObj (hash varchar(41) PRIMARY KEY,ctime int,uplimit int,nplimit int,srclimit int,"
    "state int,type int,isverify int,metafile varchar(512),path varchar(512),rcdes varchar(512));"
)


def store_vanished_downloads(folder, count):
    """Downloads whose metafiles have gone, so that the start's reload deletes the rows one by one, which
    keeps the start busy for a while. `folder` is the server's."""
    with contextlib.closing(sqlite3.connect(folder / "fileList.dat")) as database:
        if not database.execute("select name from sqlite_master where name='fileObj'").fetchall():
            database.execute(_CREATE)
        rows = [(os.urandom(20).hex().upper(), f"D:\\zelkMedia\\gone{row}.mp4") for row in range(count)]
        database.executemany("insert into fileObj values(?,0,0,0,0,1,2,0,'',?,'')", rows)
        database.commit()


def row_count(folder):
    with contextlib.closing(sqlite3.connect(folder / "fileList.dat", timeout=60)) as database:
        return database.execute("select count(*) from fileObj").fetchone()[0]
