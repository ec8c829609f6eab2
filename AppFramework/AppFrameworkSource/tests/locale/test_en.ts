<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>tomeres</name>
    <message>
        <source>testCount</source>
        <translation>%1 of %2 pages</translation>
    </message>
</context>
</TS>
