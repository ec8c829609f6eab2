<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>tomeres</name>
    <message>
        <source>updatePromptTitle</source>
        <translation>Update Available</translation>
    </message>
    <message>
        <source>updatePromptText</source>
        <translation>A new version of Folimor is ready to install.</translation>
    </message>
    <message>
        <source>updatePromptInformativeText</source>
        <translation>Folimor closes while the update is installed. Install it now?</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Install</translation>
    </message>
    <message>
        <source>saveProgressDialogText</source>
        <translation>Saving the book...</translation>
    </message>
    <message>
        <source>fileMaxLength</source>
        <translation>The path of the chosen folder is too long. Choose a shorter folder path.</translation>
    </message>
    <message>
        <source>fileNameInvalid</source>
        <translation>A book name cannot contain any of the characters &lt; &gt; : &quot; / \ |.</translation>
    </message>
    <message>
        <source>readOnlyFile</source>
        <translation>The folder %1 cannot be written to. Choose another folder.</translation>
    </message>
    <message>
        <source>saveFailed</source>
        <translation>The book could not be saved.</translation>
    </message>
    <message>
        <source>closePreviewerText</source>
        <translation>Close the previewer to go on editing your book.</translation>
    </message>
    <message>
        <source>saveDirtyText</source>
        <translation>The book has changes that are not saved. Save them first?</translation>
    </message>
    <message>
        <source>packageDirtyText</source>
        <translation>The book must be saved before it is packaged. Save it now?</translation>
    </message>
    <message>
        <source>save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>discard</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>saveText</source>
        <translation>Save the Book</translation>
    </message>
    <message>
        <source>saveAsText</source>
        <translation>Save the Book As</translation>
    </message>
    <message>
        <source>packageText</source>
        <translation>Package the Book</translation>
    </message>
    <message>
        <source>importPageText</source>
        <translation>Importing the pages of the PDF...</translation>
    </message>
    <message>
        <source>exportProgressDialogText</source>
        <translation>Packaging the book...</translation>
    </message>
    <message>
        <source>deleteLastPage</source>
        <translation>A book needs at least one page: the last page cannot be deleted.</translation>
    </message>
    <message>
        <source>lowDiskSpace</source>
        <translation>There is not enough free disk space to import this PDF.</translation>
    </message>
    <message>
        <source>tmpDirReadOnly</source>
        <translation>The temporary folder %1 cannot be used.</translation>
    </message>
    <message>
        <source>invalidSourceFile</source>
        <translation>%1 is not a PDF that can be imported.</translation>
    </message>
    <message>
        <source>passwordProtected</source>
        <translation>%1 is protected by a password and cannot be imported.</translation>
    </message>
    <message>
        <source>acsessFileError</source>
        <translation>%1 could not be opened.</translation>
    </message>
    <message>
        <source>writeOnlyFile</source>
        <translation>%1 cannot be read.</translation>
    </message>
    <message>
        <source>conversionFailed</source>
        <translation>The pages of %1 could not be imported.</translation>
    </message>
    <message>
        <source>corruptFile</source>
        <translation>The book %1 is damaged and cannot be opened.</translation>
    </message>
    <message>
        <source>manifestFileError</source>
        <translation>The book&#x27;s project file cannot be read.</translation>
    </message>
    <message>
        <source>fileDoesNotExist</source>
        <translation>The book&#x27;s database is missing.</translation>
    </message>
    <message>
        <source>dirDoesNotExist</source>
        <translation>The book&#x27;s folder does not exist.</translation>
    </message>
    <message>
        <source>invalidPath</source>
        <translation>A new book cannot be made for %1.</translation>
    </message>
    <message>
        <source>workspaceNotCreated</source>
        <translation>The book could not be opened.</translation>
    </message>
    <message>
        <source>workspaceInvalid</source>
        <translation>The new book could not be prepared.</translation>
    </message>
    <message>
        <source>fileNotPresent</source>
        <translation>The book %1 no longer exists.</translation>
    </message>
    <message>
        <source>bookSizeExceeded</source>
        <translation>The package is larger than %1 MB and cannot be published.</translation>
    </message>
    <message>
        <source>packageFailed</source>
        <translation>The book could not be packaged.</translation>
    </message>
    <message>
        <source>replaceProjectText</source>
        <translation>The folder %1 already holds a book. Replace it?</translation>
    </message>
    <message>
        <source>packagingCompletedText</source>
        <translation>Your book is packaged for publishing: &lt;a href=&quot;file://%1&quot; style=&quot;%2&quot;&gt;%1&lt;/a&gt;</translation>
    </message>
    <message>
        <source>pageManagerTitle</source>
        <translation>Pages (%1)</translation>
    </message>
    <message>
        <source>userGuideMissing</source>
        <translation>The Folimor user guide is not installed. It was looked for at %1.</translation>
    </message>
    <message>
        <source>userGuideNotOpened</source>
        <translation>The Folimor user guide at %1 could not be opened: no program to show PDF files was found.</translation>
    </message>
</context>
<context>
    <name>QtMainWindow</name>
    <message>
        <source>MainWindow</source>
        <translation>Folimor</translation>
    </message>
</context>
<context>
    <name>CrashReportHandler</name>
    <message>
        <source>%1-%2 - Crash Report</source>
        <translation>%1-%2 - Crash Report</translation>
    </message>
    <message>
        <source>Application : %1 

Please attach the file &quot;%2&quot; from the &quot;%3&quot; directory to the mail and send</source>
        <translation>Application : %1 

Please attach the file &quot;%2&quot; from the &quot;%3&quot; directory to the mail and send</translation>
    </message>
</context>
<context>
    <name>tomeres</name>
    <message>
        <source>helpPageFirstLabel</source>
        <translation>Check the pages of your textbook in the Pages panel: add, delete or reorder them as you need.</translation>
    </message>
    <message>
        <source>helpPageSecondLabel</source>
        <translation>&lt;a href=&quot;%1&quot; style=&quot;%2&quot;&gt;Preview&lt;/a&gt; your textbook as readers will see it on their devices.</translation>
    </message>
    <message>
        <source>helpPageThirdLabel</source>
        <translation>&lt;a href=&quot;%1&quot; style=&quot;%2&quot;&gt;Package&lt;/a&gt; your textbook for publishing.</translation>
    </message>
    <message>
        <source>helpPageFourthLabel</source>
        <translation>Publish the package on &lt;a href=&quot;https://www.ovzaria.com&quot; style=&quot;%1&quot;&gt;Ovello&lt;/a&gt;.</translation>
    </message>
</context>
</TS>
