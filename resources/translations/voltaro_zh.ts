<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- Written by tools/formgen/formgen.py; edit its tables, not this file. -->
<TS version="2.1" language="zh_CN">
    <context>
        <name>BMS_Window</name>
        <message>
            <source>Open</source>
            <translation>打开端口</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>关闭端口</translation>
        </message>
        <message>
            <source>ConnectBMS</source>
            <translation>连接BMS</translation>
        </message>
        <message>
            <source>Disconnect</source>
            <translation>断开BMS</translation>
        </message>
        <message>
            <source>Password Error</source>
            <translation>密码错误</translation>
        </message>
    </context>
    <context>
        <name>CapacityVATemperatureTimeView</name>
        <message>
            <source>NULL</source>
            <translation>空</translation>
        </message>
    </context>
    <context>
        <name>ConfigView</name>
        <message>
            <source>Save</source>
            <translation>保存</translation>
        </message>
        <message>
            <source>Open</source>
            <translation>打开</translation>
        </message>
        <message>
            <source>Config File (*.xml);;Config file (*.json)</source>
            <translation>配置文件 (*.xml);;配置文件 (*.json)</translation>
        </message>
    </context>
    <context>
        <name>MainWindow</name>
        <message>
            <source>充电低温</source>
            <translation>充电低温:</translation>
        </message>
        <message>
            <source>EN</source>
            <translation>英语</translation>
        </message>
    </context>
</TS>
