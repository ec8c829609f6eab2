<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>tomeres</name>
    <message>
        <source>updatePromptTitle</source>
        <translation>Mise à jour disponible</translation>
    </message>
    <message>
        <source>testFrenchOnly</source>
        <translation>seulement en français</translation>
    </message>
</context>
</TS>
