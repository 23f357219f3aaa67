<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>AboutDlg</name>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>软件版本：</source>
        <translation>SoftWare Version:</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>English</source>
        <translation>中文</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>请稍后...</source>
        <translation>Please wait...</translation>
    </message>
    <message>
        <source>运行失败</source>
        <translation>Run failed</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>路径：%1</source>
        <translation>Path: %1</translation>
    </message>
    <message>
        <source>无法创建文件夹：该位置已有一个文件。</source>
        <translation>The folder could not be created: a file is in its place.</translation>
    </message>
    <message>
        <source>无法创建文件夹：没有权限。</source>
        <translation>The folder could not be created: no permission.</translation>
    </message>
    <message>
        <source>无法使用文件夹：其名称含有无法读取的字符。</source>
        <translation>The folder cannot be used: its name holds characters that cannot be read.</translation>
    </message>
    <message>
        <source>无法写入程序副本：没有权限。</source>
        <translation>The copy could not be written: no permission.</translation>
    </message>
    <message>
        <source>无法写入程序副本：磁盘空间不足。</source>
        <translation>The copy could not be written: the disk is full.</translation>
    </message>
    <message>
        <source>无法写入程序副本：该名称已被占用。</source>
        <translation>The copy could not be written: the name is in use.</translation>
    </message>
    <message>
        <source>无法写入程序副本。</source>
        <translation>The copy could not be written.</translation>
    </message>
    <message>
        <source>无法启动程序：文件不存在。</source>
        <translation>The tool could not be started: the file is missing.</translation>
    </message>
    <message>
        <source>无法启动程序：文件不可执行。</source>
        <translation>The tool could not be started: the file is not executable.</translation>
    </message>
    <message>
        <source>无法启动程序。</source>
        <translation>The tool could not be started.</translation>
    </message>
</context>
</TS>
