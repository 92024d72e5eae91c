<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="en">
<context>
    <name>vantrope::Form1</name>
    <message>
        <source>Drop one database file at a time.</source>
        <translation>Déposez un seul fichier de base de données à la fois.</translation>
    </message>
    <message>
        <source>Only a file on this computer can be dropped here.</source>
        <translation>Seul un fichier de cet ordinateur peut être déposé ici.</translation>
    </message>
    <message>
        <source>Setup Connections</source>
        <translation>Configurer la connexion</translation>
    </message>
    <message>
        <source>SQLite File</source>
        <translation>Fichier SQLite</translation>
    </message>
    <message>
        <source> Database:</source>
        <translation> Fichier&#xa0;:</translation>
    </message>
    <message>
        <source>Test Connection</source>
        <translation>Tester la connexion</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <source>Load Sample/Example Database</source>
        <translation>Charger la base d&apos;exemple</translation>
    </message>
    <message>
        <source>Next &gt;</source>
        <translation>Suivant &gt;</translation>
    </message>
    <message>
        <source>Name the SQLite database to copy tables from.</source>
        <translation>Indiquez la base de données SQLite dont copier les tables.</translation>
    </message>
    <message>
        <source>Database file</source>
        <translation>Fichier de base de données</translation>
    </message>
    <message>
        <source>The path of the SQLite database file.</source>
        <translation>Le chemin du fichier de base de données SQLite.</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Parcourir</translation>
    </message>
    <message>
        <source>Choose the database file.</source>
        <translation>Choisir le fichier de base de données.</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Connection successful.</source>
        <translation>Connexion réussie.</translation>
    </message>
    <message>
        <source>Could not connect.</source>
        <translation>Connexion impossible.</translation>
    </message>
    <message>
        <source>Select SQLite Database</source>
        <translation>Sélectionner une base de données SQLite</translation>
    </message>
    <message>
        <source>SQLite Database (*.db*)</source>
        <translation>Base de données SQLite (*.db*)</translation>
    </message>
    <message>
        <source>All Files (*.*)</source>
        <translation>Tous les fichiers (*.*)</translation>
    </message>
    <message>
        <source>I use<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>to interface with my SQLite database.</source>
        <extracomment>%1 is the address of the SQLite browsing tool; keep the line breaks around it.</extracomment>
        <translation>J&apos;utilise<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>pour travailler avec ma base de données SQLite.</translation>
    </message>
</context>
<context>
    <name>vantrope::Form2</name>
    <message>
        <source>Select All</source>
        <translation>Tout sélectionner</translation>
    </message>
    <message>
        <source>Deselect All</source>
        <translation>Tout désélectionner</translation>
    </message>
    <message>
        <source>&lt; Back</source>
        <translation>&lt; Précédent</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Terminer</translation>
    </message>
    <message>
        <source>Tick the tables to copy into a new workbook.</source>
        <translation>Cochez les tables à copier dans un nouveau classeur.</translation>
    </message>
    <message>
        <source>Tables</source>
        <translation>Tables</translation>
    </message>
    <message>
        <source>Tick the tables to copy.</source>
        <translation>Cochez les tables à copier.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Précédent</translation>
    </message>
    <message>
        <source>Export progress</source>
        <translation>Progression de l&apos;exportation</translation>
    </message>
</context>
<context>
    <name>vantrope::RunTexts</name>
    <message>
        <source>No workbook was written: another program changed the database while it was read, so the sheets would not hold one state of it.</source>
        <translation>Aucun classeur n&apos;a été écrit&#xa0;: un autre programme a modifié la base de données pendant sa lecture, les feuilles ne refléteraient donc pas un seul et même état de celle-ci.</translation>
    </message>
    <message>
        <source>Progress Bar</source>
        <translation>Barre de progression</translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Terminé.</translation>
    </message>
    <message>
        <source>Processing: %1</source>
        <translation>Traitement&#xa0;: %1</translation>
    </message>
    <message>
        <source>Processing: %1, row %2 from %3...</source>
        <translation>Traitement&#xa0;: %1, ligne %2 sur %3...</translation>
    </message>
    <message>
        <source>Processing: %1, row %2 from %3, field %4 from %5...</source>
        <translation>Traitement&#xa0;: %1, ligne %2 sur %3, champ %4 sur %5...</translation>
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
        <translation>Erreur 842001. Impossible de créer une instance normale d&apos;Excel.<byte value="xd"/>
<byte value="xd"/>
1. Vérifiez qu&apos;Excel est installé sur cet ordinateur.<byte value="xd"/>
<byte value="xd"/>
2. Ouvrez Excel normalement et vérifiez qu&apos;un classeur vide s&apos;ouvre immédiatement, sans fenêtre intermédiaire (comme une fenêtre de récupération de fichiers Excel).<byte value="xd"/>
<byte value="xd"/>
3. Vérifiez qu&apos;un double-clic sur un fichier XLS ou XLSX ouvre Excel normalement, sans message intermédiaire.<byte value="xd"/>
<byte value="xd"/>
4. Toutes les versions d&apos;Excel sont prises en charge par ce logiciel, à l&apos;exception des rares éditions Excel Starter et Étudiant.</translation>
    </message>
    <message>
        <source>No spreadsheet program was found. Install LibreOffice Calc or Gnumeric (the Debian packages libreoffice-calc and gnumeric), or name a program in VANTROPE_SPREADSHEET_APP.</source>
        <translation>Aucun tableur n&apos;a été trouvé. Installez LibreOffice Calc ou Gnumeric (les paquets Debian libreoffice-calc et gnumeric), ou indiquez un programme dans VANTROPE_SPREADSHEET_APP.</translation>
    </message>
</context>
</TS>
