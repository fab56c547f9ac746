#pragma once

#include "ftp/FtpListItem.h"
#include "ftp/FtpListText.h"

// LIST lines of IBM mainframe and midrange servers.
//   z/OS data sets ("Volume Unit Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname"; older
//     servers print "Date" for "Referred" as MM/DD/YY, newer ones leave out Unit): PO and
//     PO-E (partitioned) are folders, PS files, other organisations (VSAM, DA) other
//     entries; no size (the listing counts tracks). After that header also "Migrated NAME"
//     (kind unknown: other) and "Pseudo Directory NAME" (folder).
//   z/OS members of a partitioned data set ("Name VV.MM Created Changed Size Init Mod Id"):
//     with statistics, the Changed date and time; after that header also a member name
//     alone (no statistics). No size (Size counts lines).
//   IBM i (OS/400): "owner size date time type name", owner, size and date/time each
//     optional; *DIR, *LIB, *FLR and *FILE named "x.FILE" are folders, *STMF, *DOC, *MEM
//     and other *FILE files, other objects other entries. The date is read in the
//     MM/DD/YY form; a date written with another separator follows a job setting that the
//     line does not show, so the entry gets no date. A path names its last part.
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
