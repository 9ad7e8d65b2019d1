// A second program's window from which files are dragged, as from a file manager: a press in the
// window starts a drag of the files named on the command line, offered for a copy and for a move.
// When the drag ends it writes the action the target took ("copy", "move", "none") to the file
// named first.
//   drag_source RESULT_FILE FILE...
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

class Source : public QLabel {
public:
    Source(QString result, QList<QUrl> urls) : result_(std::move(result)), urls_(std::move(urls))
    {
        setText(QStringLiteral("drag me"));
        setAlignment(Qt::AlignCenter);
        setWindowTitle(QStringLiteral("drag-source"));
        resize(160, 120);
    }

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* drag = new QDrag(this);
        auto* carried = new QMimeData;
        carried->setUrls(urls_);
        drag->setMimeData(carried);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        QFile file(result_);
        if (file.open(QIODevice::WriteOnly))
            file.write(action == Qt::CopyAction ? "copy" : action == Qt::MoveAction ? "move" : "none");
    }

private:
    QString result_;
    QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 3)
        return 2;
    QList<QUrl> urls;
    for (int index = 2; index < argc; ++index)
        urls.append(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[index])));
    Source source(QString::fromLocal8Bit(argv[1]), urls);
    source.move(0, 0);
    source.show();
    return application.exec();
}
