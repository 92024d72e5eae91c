<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR" sourcelanguage="en">
<context>
    <name>vantrope::Form1</name>
    <message>
        <source>Drop one database file at a time.</source>
        <translation>Solte um arquivo de banco de dados por vez.</translation>
    </message>
    <message>
        <source>Only a file on this computer can be dropped here.</source>
        <translation>Somente um arquivo deste computador pode ser solto aqui.</translation>
    </message>
    <message>
        <source>Setup Connections</source>
        <translation>Configurar conexão</translation>
    </message>
    <message>
        <source>SQLite File</source>
        <translation>Arquivo SQLite</translation>
    </message>
    <message>
        <source> Database:</source>
        <translation> Arquivo:</translation>
    </message>
    <message>
        <source>Test Connection</source>
        <translation>Testar conexão</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Ajuda</translation>
    </message>
    <message>
        <source>Load Sample/Example Database</source>
        <translation>Carregar banco de exemplo</translation>
    </message>
    <message>
        <source>Next &gt;</source>
        <translation>Avançar &gt;</translation>
    </message>
    <message>
        <source>Name the SQLite database to copy tables from.</source>
        <translation>Indique o banco de dados SQLite do qual copiar as tabelas.</translation>
    </message>
    <message>
        <source>Database file</source>
        <translation>Arquivo de banco de dados</translation>
    </message>
    <message>
        <source>The path of the SQLite database file.</source>
        <translation>O caminho do arquivo de banco de dados SQLite.</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Procurar</translation>
    </message>
    <message>
        <source>Choose the database file.</source>
        <translation>Escolher o arquivo de banco de dados.</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Avançar</translation>
    </message>
    <message>
        <source>Connection successful.</source>
        <translation>Conexão bem-sucedida.</translation>
    </message>
    <message>
        <source>Could not connect.</source>
        <translation>Não foi possível conectar.</translation>
    </message>
    <message>
        <source>Select SQLite Database</source>
        <translation>Selecionar banco de dados SQLite</translation>
    </message>
    <message>
        <source>SQLite Database (*.db*)</source>
        <translation>Banco de dados SQLite (*.db*)</translation>
    </message>
    <message>
        <source>All Files (*.*)</source>
        <translation>Todos os arquivos (*.*)</translation>
    </message>
    <message>
        <source>I use<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>to interface with my SQLite database.</source>
        <extracomment>%1 is the address of the SQLite browsing tool; keep the line breaks around it.</extracomment>
        <translation>Eu uso<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>para trabalhar com meu banco de dados SQLite.</translation>
    </message>
</context>
<context>
    <name>vantrope::Form2</name>
    <message>
        <source>Select All</source>
        <translation>Selecionar tudo</translation>
    </message>
    <message>
        <source>Deselect All</source>
        <translation>Desmarcar tudo</translation>
    </message>
    <message>
        <source>&lt; Back</source>
        <translation>&lt; Voltar</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Concluir</translation>
    </message>
    <message>
        <source>Tick the tables to copy into a new workbook.</source>
        <translation>Marque as tabelas a copiar para uma nova pasta de trabalho.</translation>
    </message>
    <message>
        <source>Tables</source>
        <translation>Tabelas</translation>
    </message>
    <message>
        <source>Tick the tables to copy.</source>
        <translation>Marque as tabelas a copiar.</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Voltar</translation>
    </message>
    <message>
        <source>Export progress</source>
        <translation>Progresso da exportação</translation>
    </message>
</context>
<context>
    <name>vantrope::RunTexts</name>
    <message>
        <source>No workbook was written: another program changed the database while it was read, so the sheets would not hold one state of it.</source>
        <translation>Nenhuma pasta de trabalho foi gravada: outro programa alterou o banco de dados enquanto ele era lido, então as planilhas não refletiriam um único estado dele.</translation>
    </message>
    <message>
        <source>Progress Bar</source>
        <translation>Barra de progresso</translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Concluído.</translation>
    </message>
    <message>
        <source>Processing: %1</source>
        <translation>Processando: %1</translation>
    </message>
    <message>
        <source>Processing: %1, row %2 from %3...</source>
        <translation>Processando: %1, linha %2 de %3...</translation>
    </message>
    <message>
        <source>Processing: %1, row %2 from %3, field %4 from %5...</source>
        <translation>Processando: %1, linha %2 de %3, campo %4 de %5...</translation>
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
        <translation>Erro 842001. Não foi possível criar uma instância normal do Excel.<byte value="xd"/>
<byte value="xd"/>
1. Verifique se o Excel está instalado neste computador.<byte value="xd"/>
<byte value="xd"/>
2. Abra o Excel normalmente e verifique se uma pasta de trabalho em branco é aberta imediatamente, sem nenhuma janela interrompendo (como uma janela de recuperação de arquivos do Excel).<byte value="xd"/>
<byte value="xd"/>
3. Verifique se, ao clicar duas vezes em um arquivo XLS ou XLSX, o Excel abre normalmente, sem mensagens interrompendo.<byte value="xd"/>
<byte value="xd"/>
4. Todas as versões do Excel são compatíveis com este software, exceto as raras edições Excel Starter e Student.</translation>
    </message>
    <message>
        <source>No spreadsheet program was found. Install LibreOffice Calc or Gnumeric (the Debian packages libreoffice-calc and gnumeric), or name a program in VANTROPE_SPREADSHEET_APP.</source>
        <translation>Nenhum programa de planilhas foi encontrado. Instale o LibreOffice Calc ou o Gnumeric (os pacotes Debian libreoffice-calc e gnumeric) ou indique um programa em VANTROPE_SPREADSHEET_APP.</translation>
    </message>
</context>
</TS>
