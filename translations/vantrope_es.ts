<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
<context>
    <name>vantrope::Form1</name>
    <message>
        <source>Drop one database file at a time.</source>
        <translation>Suelte un solo archivo de base de datos cada vez.</translation>
    </message>
    <message>
        <source>Only a file on this computer can be dropped here.</source>
        <translation>Aquí solo se puede soltar un archivo de este equipo.</translation>
    </message>
    <message>
        <source>Setup Connections</source>
        <translation>Configurar la conexión</translation>
    </message>
    <message>
        <source>SQLite File</source>
        <translation>Archivo SQLite</translation>
    </message>
    <message>
        <source> Database:</source>
        <translation> Archivo:</translation>
    </message>
    <message>
        <source>Test Connection</source>
        <translation>Probar la conexión</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Ayuda</translation>
    </message>
    <message>
        <source>Load Sample/Example Database</source>
        <translation>Cargar base de ejemplo</translation>
    </message>
    <message>
        <source>Next &gt;</source>
        <translation>Siguiente &gt;</translation>
    </message>
    <message>
        <source>Name the SQLite database to copy tables from.</source>
        <translation>Indique la base de datos SQLite de la que copiar las tablas.</translation>
    </message>
    <message>
        <source>Database file</source>
        <translation>Archivo de base de datos</translation>
    </message>
    <message>
        <source>The path of the SQLite database file.</source>
        <translation>La ruta del archivo de base de datos SQLite.</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Examinar</translation>
    </message>
    <message>
        <source>Choose the database file.</source>
        <translation>Elegir el archivo de base de datos.</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Siguiente</translation>
    </message>
    <message>
        <source>Connection successful.</source>
        <translation>Conexión correcta.</translation>
    </message>
    <message>
        <source>Could not connect.</source>
        <translation>No se pudo conectar.</translation>
    </message>
    <message>
        <source>Select SQLite Database</source>
        <translation>Seleccionar base de datos SQLite</translation>
    </message>
    <message>
        <source>SQLite Database (*.db*)</source>
        <translation>Base de datos SQLite (*.db*)</translation>
    </message>
    <message>
        <source>All Files (*.*)</source>
        <translation>Todos los archivos (*.*)</translation>
    </message>
    <message>
        <source>I use<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>to interface with my SQLite database.</source>
        <extracomment>%1 is the address of the SQLite browsing tool; keep the line breaks around it.</extracomment>
        <translation>Uso<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>para trabajar con mi base de datos SQLite.</translation>
    </message>
</context>
<context>
    <name>vantrope::Form2</name>
    <message>
        <source>Select All</source>
        <translation>Seleccionar todo</translation>
    </message>
    <message>
        <source>Deselect All</source>
        <translation>Deseleccionar todo</translation>
    </message>
    <message>
        <source>&lt; Back</source>
        <translation>&lt; Atrás</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Finalizar</translation>
    </message>
    <message>
        <source>Tick the tables to copy into a new workbook.</source>
        <translation>Marque las tablas que desea copiar en un libro nuevo.</translation>
    </message>
    <message>
        <source>Tables</source>
        <translation>Tablas</translation>
    </message>
    <message>
        <source>Tick the tables to copy.</source>
        <translation>Marque las tablas que desea copiar.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Atrás</translation>
    </message>
    <message>
        <source>Export progress</source>
        <translation>Progreso de la exportación</translation>
    </message>
</context>
<context>
    <name>vantrope::RunTexts</name>
    <message>
        <source>No workbook was written: another program changed the database while it was read, so the sheets would not hold one state of it.</source>
        <translation>No se ha escrito ningún libro: otro programa modificó la base de datos mientras se leía, por lo que las hojas no reflejarían un único estado de ella.</translation>
    </message>
    <message>
        <source>Progress Bar</source>
        <translation>Barra de progreso</translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Listo.</translation>
    </message>
    <message>
        <source>Processing: %1</source>
        <translation>Procesando: %1</translation>
    </message>
    <message>
        <source>Processing: %1, row %2 from %3...</source>
        <translation>Procesando: %1, fila %2 de %3...</translation>
    </message>
    <message>
        <source>Processing: %1, row %2 from %3, field %4 from %5...</source>
        <translation>Procesando: %1, fila %2 de %3, campo %4 de %5...</translation>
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
        <translation>Error 842001. No se pudo crear una instancia normal de Excel.<byte value="xd"/>
<byte value="xd"/>
1. Asegúrese de que Excel está instalado en este equipo.<byte value="xd"/>
<byte value="xd"/>
2. Abra Excel normalmente y asegúrese de que se abre de inmediato un libro en blanco sin ninguna ventana que lo interrumpa (como una ventana de recuperación de archivos de Excel).<byte value="xd"/>
<byte value="xd"/>
3. Asegúrese de que, al hacer doble clic en un archivo XLS o XLSX, Excel se abre normalmente sin mensajes que lo interrumpan.<byte value="xd"/>
<byte value="xd"/>
4. Este software admite todas las versiones de Excel excepto las poco comunes ediciones Excel Starter y Estudiantes.</translation>
    </message>
    <message>
        <source>No spreadsheet program was found. Install LibreOffice Calc or Gnumeric (the Debian packages libreoffice-calc and gnumeric), or name a program in VANTROPE_SPREADSHEET_APP.</source>
        <translation>No se encontró ningún programa de hojas de cálculo. Instale LibreOffice Calc o Gnumeric (los paquetes de Debian libreoffice-calc y gnumeric), o indique un programa en VANTROPE_SPREADSHEET_APP.</translation>
    </message>
</context>
</TS>
