// A GTK 3 text field in a process of its own, reporting on stdout as TargetWindow does:
//   READY                        shown, with the keyboard focus in the field
//   TEXT <monotonic µs> <text>   the field's text after a change, percent-encoded
#include <gtk/gtk.h>

#include <cstdio>
#include <ctime>

namespace {

long long monotonicMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void changed(GtkEditable* editable, gpointer)
{
    gchar* encoded = g_uri_escape_string(gtk_entry_get_text(GTK_ENTRY(editable)), nullptr, FALSE);
    std::printf("TEXT %lld %s\n", monotonicMicroseconds(), encoded);
    std::fflush(stdout);
    g_free(encoded);
}

gboolean focused(GtkWidget*, GdkEvent*, gpointer)
{
    static bool ready = false;
    if (!ready) {
        ready = true;
        std::printf("READY\n");
        std::fflush(stdout);
    }
    return FALSE;
}

// No window manager on the test display: the window asks for the focus itself once it is shown.
gboolean mapped(GtkWidget* window, GdkEvent*, gpointer)
{
    gdk_window_focus(gtk_widget_get_window(window), GDK_CURRENT_TIME);
    return FALSE;
}

}  // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Parlanscribe test GTK field");
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 40);
    GtkWidget* entry = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(window), entry);
    g_signal_connect(entry, "changed", G_CALLBACK(changed), nullptr);
    g_signal_connect(entry, "focus-in-event", G_CALLBACK(focused), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(mapped), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(entry);
    gtk_main();
    return 0;
}
