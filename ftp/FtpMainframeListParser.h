#pragma once

#include "ftp/FtpListItem.h"
#include "ftp/FtpListText.h"

// LIST lines of IBM mainframe and midrange servers.
//   z/OS data sets ("Volume Unit Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname"; older
//     servers print "Date" for "Referred" as MM/DD/YY, newer ones leave out Unit): PO and
//     PO-E (partitioned) are folders, PS files, other organisations (VSAM, DA) other
//     entries; no size (the listing counts tracks). A column the server cannot fill holds a
//     placeholder ("?", "????", "**NONE**"), and wide extents and used tracks run together.
//     Also "Migrated NAME" (kind unknown: other), "Pseudo Directory NAME" (folder),
//     "VOLUME Tape NAME" (file), "VOLUME Not Direct Access Device NAME" and "VSAM NAME"
//     (other). A name outside the current prefix comes in quotes, which it keeps.
//   z/OS members of a partitioned data set ("Name VV.MM Created Changed Size Init Mod Id"):
//     with statistics, the Changed date and time (Id may be missing); load modules ("Name
//     Size TTR ...") with their hex size and address; after either header also a member
//     name alone (no statistics). No size (Size counts lines or bytes in storage).
//   IBM i (OS/400): "owner size date time type name", owner, size and date/time each
//     optional; *DIR, *LIB, *FLR and *DDIR are folders, *STMF, *DOC, *MEM and *FILE files,
//     other objects other entries. The date follows a job setting that the line does not
//     show: a first number above 12 makes it day first ("23/02/01"), a second one month
//     first; otherwise "/" dates are read MM/DD/YY and others give the entry no date. A path
//     names its last part.
//   z/VM CMS: "name type F|V lrecl records blocks date time [label]", date YYYY-MM-DD or
//     MM/DD/YY; the entry is "name.type", a file of unknown size.
class TFtpMainframeListParser {
public:
    // Which z/OS table the listing is in, known from its column titles.
    enum TSection { msNone, msDataSets, msMembers };

    // Column titles of a z/OS listing: true, and section says which table follows.
    static bool IsHeader(const FtpListText::TLine& line, TSection& section);
    static bool Parse(const FtpListText::TLine& line, TFtpListItem& item, TSection section = msNone);
};
