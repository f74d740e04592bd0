// Every fixed text of the SCDWizard action and its graph generator, written once: identity texts, XML
// fragments of the action's element, the markers searched in the template graphs, the fragments spliced
// into the generated graph and the run's failure messages. All are plain ASCII C strings (no objects
// with constructors); the generated graph is UTF-8, so each goes into it unchanged.
#pragma once

namespace scdtext {

// Identity.
inline constexpr char typeName[] = "SCDWizard";
inline constexpr char description[] = "Create an Ombrix Graph that uploads SCD data into a DataBase";
inline constexpr char iconResource[] = ":/OmbrixTeradata/scdWizard.svg";
inline constexpr char category[] = "390_Data Engineering";
inline constexpr const char *keywords[] = {"out",    "database", "sql",      "export",    "output",
                                           "insert", "update",   "rows",     "scd",       "slowly",
                                           "changing", "dimension", "engineering", "cdc"};

// The action's XML element (version handed to the host's start-tag writer).
inline constexpr double xmlVersion = 4.02;
inline constexpr char closeEmptyElement[] = "/>\n";
inline constexpr char openColumns[] = ">\n\t<Columns>";
inline constexpr char closeColumns[] = "</Columns>\n</SCDWizard>\n";
inline constexpr char columnsChild[] = "Columns";

// Template file: %1 SCD type (1 or 2), %2 template name, %3 the folder holding "GraphApps".
inline constexpr char templatePath[] = "%3/GraphApps/SCD%1_1k_%2.ombrix";
// Environment variable that replaces the application folder as %3 (tests, relocated installations).
inline constexpr char graphAppsDirVariable[] = "OMBRIX_GRAPHAPPS_DIR";
inline constexpr char updateFull[] = "update_full";
inline constexpr char updateDeltaAnyRows[] = "update_delta_anyRows";
inline constexpr char updateDeltaOnlyChanged[] = "update_delta_onlyTheChangedRow";
inline constexpr char updateDeltaOnlyChangedPKisSeq[] = "update_delta_onlyTheChangedRow_PKisSeq";
inline constexpr char insertDeltaAnyRows[] = "insert_delta_anyRows";
inline constexpr char insertDeltaPKisSeq[] = "insert_delta_PKisSeq";
inline constexpr char insertNew[] = "insert_new";
inline constexpr int minimumTemplateSize = 1000;

// Graph parameters.
inline constexpr char endGlobalParameters[] = "</GlobalParameters>";
inline constexpr char parKey[] = "<Par name='SCD_Key'>";
inline constexpr char parTable[] = "<Par name='SQLTable'>";
inline constexpr char parGelFile[] = "<Par name='gelFileSource'>";
inline constexpr char parFromDate[] = "<Par name='SCD_from_date'>";
inline constexpr char parToDate[] = "<Par name='SCD_to_Date'>";
inline constexpr char parCurrent[] = "<Par name='SCD_current_flag'>";
inline constexpr char parActive[] = "<Par name='SCD_active'>";
inline constexpr char parSeq[] = "<Par name='SCD_seq'>";
inline constexpr char endPar[] = "</Par>";

// Connection definitions.
inline constexpr char odbcDefinition[] = "<odbc name='SQLVM'";
inline constexpr char endEmptyElement[] = "/>";
inline constexpr char cstringEncrypted[] = " type='1' ep='1' cstring='";
inline constexpr char cstringClear[] = " type='1' cstring='";
inline constexpr char linkAttribute[] = " link='";
inline constexpr char loginAttribute[] = "' login='";
inline constexpr char noPassAttribute[] = "' hasPass='0";
inline constexpr char passwordAttribute[] = "' ep='1' password='";
inline constexpr char closeDefinition[] = "'/>\n";
inline constexpr char openOleDBConnections[] = "<OleDBConnections>\n<ole name='OLEVM'";
inline constexpr char closeOleDBConnections[] = "</OleDBConnections>\n";

// Read nodes.
inline constexpr char readODBC[] = "<readODBC module='DBConnectors' ";
inline constexpr char odbcnameAttribute[] = " odbcname='";
inline constexpr char openSql[] = "<sql>";
inline constexpr char closeSql[] = "</sql>";
inline constexpr char endReadODBC[] = "</readODBC>";
inline constexpr char readOleDB[] = "<readOleDB2 module='DBConnectors' ";
inline constexpr char readOleDBQuery[] = " oledbName='OLEVM'>\n<query>";
inline constexpr char readOleDBEnd[] = "</query>\n</readOleDB2>";
inline constexpr char readOracle[] = "<OracleOCI module='Oracle' ";
inline constexpr char connStringAttribute[] = " connString='";
inline constexpr char userAttribute[] = "' user='";
inline constexpr char passwordcAttribute[] = "' passwordc='";
inline constexpr char readOracleSql[] = "'>\n<SQL>";
inline constexpr char readOracleEnd[] = "</SQL>\n</OracleOCI>";
inline constexpr char readPostgres[] = "<Postgres module='Oracle' ";
inline constexpr char hostAttribute[] = " host='";
inline constexpr char portAttribute[] = "' port='";
inline constexpr char dbAttribute[] = "' db='";
inline constexpr char pgLoginAttribute[] = "' login='";
inline constexpr char pgPasswordAttribute[] = "' password='";
inline constexpr char readPostgresSql[] = "'><sql>";
inline constexpr char readPostgresEnd[] = "</sql></Postgres>";

// Upsert nodes.
inline constexpr char upsertODBC[] = "<upsertODBC module='DBConnectors' ";
inline constexpr char rowSetBufferSizeAttribute[] = " rowSetBufferSize='";
inline constexpr char operationAttribute[] = " operation='";
inline constexpr char keyCols[] = "<keyCols>";
inline constexpr char endUpsertODBC[] = "</upsertODBC>";
inline constexpr char upsertOleDB[] = "<upsertOleDB module='DBConnectors' ";
inline constexpr char upsertOleDBOperation[] = " rowSetBufferSize='1000' writeAllColumns='1' operation='";
inline constexpr char upsertOleDBTable[] = "' statusName='DBStatus' oledbName='OLEVM'>\n<table>> SQLTable</table>\n";
inline constexpr char upsertOleDBEnd[] = "</upsertOleDB>";
inline constexpr char upsertOracle[] = "<upsertOCI module='Oracle' ";
inline constexpr char upsertOracleStatus[] = " statusName='DBStatus'";
inline constexpr char upsertOracleOperation[] = "' operation='";
inline constexpr char upsertTableParameter[] = "' table='> SQLTable'>";
inline constexpr char upsertOracleEnd[] = "</upsertOCI>";
inline constexpr char upsertPostgres[] = "<upsertPostgre module='Oracle' ";
inline constexpr char upsertPostgresOperation[] =
    " rowSetBufferSize='1000' checkMeta='0' statusName='DBStatus' errorMode='0' operation='";
inline constexpr char endOperation[] = "'";
inline constexpr char upsertPostgresEnd[] = "</upsertPostgre>";

// Monitored columns.
inline constexpr char columnNamesMarker[] = "<ColumnNames><c>Columns</c></ColumnNames>";
inline constexpr char openRows[] = "<Rows>\n";
inline constexpr char endRows[] = "</Rows>";
inline constexpr char openRow[] = "<r><c>";
inline constexpr char closeRow[] = "</c></r>\n";

// Failures of a run (logged at level 1).
inline constexpr char errorReadingTemplate[] = "Error reading template '%1'";
inline constexpr char errorNoOdbcConnection[] = "Error: no odbcConnection named '%1'";
inline constexpr char errorNoOledbConnection[] = "Error: no oledbConnection named '%1'";
inline constexpr char errorOpeningFile[] = "Error opening file '%1' for write";
inline constexpr char errorWritingFile[] = "Error writing ombrix template '%1'";
// A template node or table that lacks its closing text (or an inner marker) is copied unchanged: logged
// at level 4, and the run goes on.
inline constexpr char warningUnclosedNode[] =
    "SCDWizard: the template's '%1' at byte %2 lacks '%3'; it is copied unchanged";

} // namespace scdtext
