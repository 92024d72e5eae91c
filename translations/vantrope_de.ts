<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>vantrope::Form1</name>
    <message>
        <source>Drop one database file at a time.</source>
        <translation>Bitte nur eine Datenbankdatei auf einmal ablegen.</translation>
    </message>
    <message>
        <source>Only a file on this computer can be dropped here.</source>
        <translation>Hier kann nur eine Datei auf diesem Computer abgelegt werden.</translation>
    </message>
    <message>
        <source>Setup Connections</source>
        <translation>Verbindung einrichten</translation>
    </message>
    <message>
        <source>SQLite File</source>
        <translation>SQLite-Datei</translation>
    </message>
    <message>
        <source> Database:</source>
        <translation> Datei:</translation>
    </message>
    <message>
        <source>Test Connection</source>
        <translation>Verbindung testen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Load Sample/Example Database</source>
        <translation>Beispieldatenbank laden</translation>
    </message>
    <message>
        <source>Next &gt;</source>
        <translation>Weiter &gt;</translation>
    </message>
    <message>
        <source>Name the SQLite database to copy tables from.</source>
        <translation>Geben Sie die SQLite-Datenbank an, aus der Tabellen kopiert werden.</translation>
    </message>
    <message>
        <source>Database file</source>
        <translation>Datenbankdatei</translation>
    </message>
    <message>
        <source>The path of the SQLite database file.</source>
        <translation>Der Pfad der SQLite-Datenbankdatei.</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>Choose the database file.</source>
        <translation>Die Datenbankdatei auswählen.</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Connection successful.</source>
        <translation>Verbindung erfolgreich.</translation>
    </message>
    <message>
        <source>Could not connect.</source>
        <translation>Verbindung fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Select SQLite Database</source>
        <translation>SQLite-Datenbank auswählen</translation>
    </message>
    <message>
        <source>SQLite Database (*.db*)</source>
        <translation>SQLite-Datenbank (*.db*)</translation>
    </message>
    <message>
        <source>All Files (*.*)</source>
        <translation>Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>I use<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>to interface with my SQLite database.</source>
        <extracomment>%1 is the address of the SQLite browsing tool; keep the line breaks around it.</extracomment>
        <translation>Ich verwende<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>für die Arbeit mit meiner SQLite-Datenbank.</translation>
    </message>
</context>
<context>
    <name>vantrope::Form2</name>
    <message>
        <source>Select All</source>
        <translation>Alle auswählen</translation>
    </message>
    <message>
        <source>Deselect All</source>
        <translation>Alle abwählen</translation>
    </message>
    <message>
        <source>&lt; Back</source>
        <translation>&lt; Zurück</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Fertig stellen</translation>
    </message>
    <message>
        <source>Tick the tables to copy into a new workbook.</source>
        <translation>Kreuzen Sie die Tabellen an, die in eine neue Arbeitsmappe kopiert werden sollen.</translation>
    </message>
    <message>
        <source>Tables</source>
        <translation>Tabellen</translation>
    </message>
    <message>
        <source>Tick the tables to copy.</source>
        <translation>Kreuzen Sie die zu kopierenden Tabellen an.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Export progress</source>
        <translation>Exportfortschritt</translation>
    </message>
</context>
<context>
    <name>vantrope::RunTexts</name>
    <message>
        <source>No workbook was written: another program changed the database while it was read, so the sheets would not hold one state of it.</source>
        <translation>Es wurde keine Arbeitsmappe geschrieben: Ein anderes Programm hat die Datenbank während des Lesens geändert, daher würden die Tabellenblätter keinen einheitlichen Stand von ihr enthalten.</translation>
    </message>
    <message>
        <source>Progress Bar</source>
        <translation>Fortschrittsanzeige</translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Fertig.</translation>
    </message>
    <message>
        <source>Processing: %1</source>
        <translation>Verarbeitung: %1</translation>
    </message>
    <message>
        <source>Processing: %1, row %2 from %3...</source>
        <translation>Verarbeitung: %1, Zeile %2 von %3...</translation>
    </message>
    <message>
        <source>Processing: %1, row %2 from %3, field %4 from %5...</source>
        <translation>Verarbeitung: %1, Zeile %2 von %3, Feld %4 von %5...</translation>
    </message>
</context>
<context>
    <name>vantrope::SpreadsheetAdvice</name>
    <message>
        <source>Error 842001. A normal instance of Excel could not be created.<byte value="xd"/>
<byte value="xd"/>
1. Please make sure Excel is installed on this computer.<byte value="xd"/>
<byte value="xd"/>
2. Please open Excel normally and make sure a blank spreadsheet opens immediately without any interrupting window (such as an Excel file recovery window).<byte value="xd"/>
<byte value="xd"/>
3. Please make sure that when you double-click on a XLS or XLSX file that Excel opens normally without any interrupting messages.<byte value="xd"/>
<byte value="xd"/>
4. All versions of Excel are supported by this software except for the rare Excel Starter and Student editions.</source>
        <translation>Fehler 842001. Es konnte keine normale Instanz von Excel erstellt werden.<byte value="xd"/>
<byte value="xd"/>
1. Bitte stellen Sie sicher, dass Excel auf diesem Computer installiert ist.<byte value="xd"/>
<byte value="xd"/>
2. Bitte öffnen Sie Excel wie gewohnt und stellen Sie sicher, dass sofort eine leere Arbeitsmappe geöffnet wird, ohne dass ein anderes Fenster dazwischenkommt (etwa ein Fenster zur Wiederherstellung von Excel-Dateien).<byte value="xd"/>
<byte value="xd"/>
3. Bitte stellen Sie sicher, dass Excel bei einem Doppelklick auf eine XLS- oder XLSX-Datei normal und ohne störende Meldungen öffnet.<byte value="xd"/>
<byte value="xd"/>
4. Diese Software unterstützt alle Versionen von Excel außer den seltenen Editionen Excel Starter und Student.</translation>
    </message>
    <message>
        <source>No spreadsheet program was found. Install LibreOffice Calc or Gnumeric (the Debian packages libreoffice-calc and gnumeric), or name a program in VANTROPE_SPREADSHEET_APP.</source>
        <translation>Es wurde kein Tabellenkalkulationsprogramm gefunden. Installieren Sie LibreOffice Calc oder Gnumeric (die Debian-Pakete libreoffice-calc und gnumeric) oder nennen Sie ein Programm in VANTROPE_SPREADSHEET_APP.</translation>
    </message>
</context>
</TS>
