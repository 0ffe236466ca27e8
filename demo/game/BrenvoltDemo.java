// A tiny stand-in for the game client: proves it ran, where, and with what.
public final class BrenvoltDemo {
    public static void main(String[] args) throws Exception {
        System.out.println("Brenvolt demo game running in " + System.getProperty("user.dir"));
        System.out.println("Java " + System.getProperty("java.version") + " from " + System.getProperty("java.home"));
        java.io.File cache = new java.io.File("Cache/main_file_cache.dat");
        System.out.println("Game cache " + (cache.isFile() ? "present (" + cache.length() + " bytes)" : "missing"));
        System.err.println("demo game finished");
        String code = System.getenv("BRENVOLT_DEMO_EXIT");
        System.exit(code == null ? 0 : Integer.parseInt(code));
    }
}
